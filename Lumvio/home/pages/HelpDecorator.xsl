<?xml version="1.0" encoding="utf-8"?>
<!-- Help center pages: sections, topics, how-tos and tags from the help store. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

  <xsl:include href="PageCommon.xsl"/>

  <xsl:template match="/home">
    <html>
      <xsl:call-template name="pagehead"/>
      <body>
        <xsl:apply-templates select="tabs"/>
        <div class="PageMain"><xsl:apply-templates select="helpcenter | helpfile"/></div>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="helpcenter">
    <form class="SearchBar" name="helpsearch" action="helpsearchbar:" method="get">
      <input class="GrayInputField" type="text" name="query"/>
      <input class="PurpleButton" type="submit" value="Search Help"/>
    </form>
    <xsl:for-each select=".//helpitem | .//helpsection | .//helptopic">
      <div class="HelpItem">
        <xsl:choose>
          <xsl:when test="@guid != ''">
            <a class="FocusLink" href="openhelpitem:{@guid}"><xsl:value-of select="@title | helptitle"/></a>
          </xsl:when>
          <xsl:otherwise><h3><xsl:value-of select="helptitle"/></h3></xsl:otherwise>
        </xsl:choose>
        <xsl:if test="helpcontent != ''">
          <div class="ItemContent"><xsl:value-of select="helpcontent" disable-output-escaping="yes"/></div>
        </xsl:if>
      </div>
    </xsl:for-each>
  </xsl:template>

  <!-- A help file of the program: a title and sections of text with links. -->
  <xsl:template match="helpfile">
    <h2><xsl:value-of select="title"/></h2>
    <xsl:for-each select="section">
      <div class="HelpItem">
        <h3><a name="{@anchor}"><xsl:value-of select="heading"/></a></h3>
        <xsl:for-each select="para">
          <p><xsl:value-of select="."/></p>
        </xsl:for-each>
        <xsl:for-each select="action">
          <p><a class="FocusLink" href="{@href}"><xsl:value-of select="."/></a></p>
        </xsl:for-each>
      </div>
    </xsl:for-each>
  </xsl:template>

</xsl:stylesheet>
