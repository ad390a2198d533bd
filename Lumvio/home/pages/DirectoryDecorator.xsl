<?xml version="1.0" encoding="utf-8"?>
<!-- The directory service's podcast directory. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

  <xsl:include href="PageCommon.xsl"/>

  <xsl:template match="/home">
    <html>
      <xsl:call-template name="pagehead"/>
      <body>
        <xsl:apply-templates select="tabs"/>
        <div class="PageMain">
          <xsl:apply-templates select="loading | noservice | failedmsg | podcastdir"/>
        </div>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="podcastdir">
    <xsl:choose>
      <xsl:when test="*">
        <xsl:for-each select="dirlabel | dircategory">
          <h3 class="DirectoryTitle"><xsl:value-of select="@name | title"/></h3>
          <xsl:for-each select="directoryitem">
            <xsl:call-template name="siteentry"/>
          </xsl:for-each>
        </xsl:for-each>
      </xsl:when>
      <!-- An answer that did not parse is shown as its text. -->
      <xsl:otherwise><pre class="RawAnswer"><xsl:value-of select="."/></pre></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

</xsl:stylesheet>
