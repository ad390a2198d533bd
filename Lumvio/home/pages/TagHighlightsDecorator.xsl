<?xml version="1.0" encoding="utf-8"?>
<!-- The tag listing of the directory service. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

  <xsl:include href="PageCommon.xsl"/>

  <xsl:template match="/home">
    <html>
      <xsl:call-template name="pagehead"/>
      <body>
        <xsl:apply-templates select="tabs"/>
        <div class="PageMain">
          <xsl:apply-templates select="loading | noservice | failedmsg | searchbox"/>
          <xsl:for-each select="taglisting/taghighlights/highlights">
            <h3 class="HighlightsTitle"><xsl:value-of select="@tag | title"/></h3>
            <xsl:apply-templates select="episodeitem"/>
          </xsl:for-each>
        </div>
      </body>
    </html>
  </xsl:template>

</xsl:stylesheet>
