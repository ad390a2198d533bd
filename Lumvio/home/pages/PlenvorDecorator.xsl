<?xml version="1.0" encoding="utf-8"?>
<!-- Search pages: the directory service's site and search listings, and the search
     inside the user's subscriptions. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

  <xsl:include href="PageCommon.xsl"/>

  <xsl:template match="/home">
    <html>
      <xsl:call-template name="pagehead"/>
      <body>
        <xsl:apply-templates select="tabs"/>
        <table class="PageTable" cellpadding="0" cellspacing="0">
          <tr>
            <td class="PageMain">
              <xsl:apply-templates select="loading | noservice | failedmsg | searchbar | searchbox"/>
              <xsl:apply-templates select="sitemap | searchpanel | lumviosearchpanel"/>
            </td>
            <td class="PageSide">
              <xsl:apply-templates select="sitesidebox | searchsidebox | selfsidebox"/>
            </td>
          </tr>
        </table>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="sitemap">
    <xsl:for-each select="site">
      <div class="SiteHeader">
        <xsl:call-template name="siteentry"/>
        <xsl:if test="category != ''">
          <p class="HighlightExtras">Category: <xsl:value-of select="category"/></p>
        </xsl:if>
        <xsl:if test="subscribenow/issubscribed = 'no'">
          <a class="FocusLink" href="subscribetoshownsite:">Subscribe to this podcast</a>
        </xsl:if>
      </div>
      <xsl:apply-templates select="episodes/episodeitem"/>
    </xsl:for-each>
  </xsl:template>

  <xsl:template match="searchpanel">
    <xsl:for-each select="searchresults">
      <p class="SearchMessage">Found <xsl:value-of select="@foundcount"/> results</p>
      <xsl:apply-templates select="episodeitem"/>
      <xsl:for-each select="site | siteitem | directoryitem">
        <xsl:call-template name="siteentry"/>
      </xsl:for-each>
    </xsl:for-each>
  </xsl:template>

  <xsl:template match="lumviosearchpanel">
    <xsl:for-each select="searchresults">
      <h3 class="SearchTitle"><xsl:value-of select="searchexp/title"/></h3>
      <div class="SearchDescription">
        <xsl:value-of select="searchexp/description" disable-output-escaping="yes"/>
      </div>
      <div class="SearchMessage"><xsl:value-of select="searchmsg" disable-output-escaping="yes"/></div>
      <xsl:for-each select="postitem">
        <xsl:call-template name="item">
          <xsl:with-param name="kind" select="@type"/>
        </xsl:call-template>
      </xsl:for-each>
      <div class="Paging">
        <xsl:call-template name="paging">
          <xsl:with-param name="count" select="number(@pagecount)"/>
          <xsl:with-param name="size" select="number(@pagesize)"/>
          <xsl:with-param name="current" select="floor((number(@startindex) - 1) div number(@pagesize))"/>
        </xsl:call-template>
      </div>
    </xsl:for-each>
  </xsl:template>

</xsl:stylesheet>
