<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="no"/>
  <xsl:template match="/page">
    <html><body><h1><xsl:value-of select="title"/></h1><ul><xsl:for-each select="item"><li class="{@kind}"><xsl:value-of select="."/></li></xsl:for-each></ul></body></html>
  </xsl:template>
</xsl:stylesheet>
