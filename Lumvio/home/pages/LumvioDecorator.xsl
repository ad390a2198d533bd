<?xml version="1.0" encoding="utf-8"?>
<!-- The home page (latest items and side boxes), the pages with the tab bar only, and
     the latest-items boxes that the view puts into a shown home page. -->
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
              <xsl:apply-templates select="welcometable | loading | noservice | failedmsg"/>
              <!-- Spans, as the view replaces a box in place only inside a span. -->
              <xsl:if test="today">
                <span class="LatestBox" id="LATESTVIDEOS"><xsl:apply-templates select="today/latestvideos"/></span>
                <span class="LatestBox" id="LATESTAUDIOS"><xsl:apply-templates select="today/latestaudios"/></span>
                <span class="LatestBox" id="LATESTPOSTS"><xsl:apply-templates select="today/latestposts"/></span>
              </xsl:if>
              <xsl:apply-templates select="selfcontentbox | highlights"/>
            </td>
            <td class="PageSide">
              <xsl:apply-templates select="selfsidebox"/>
            </td>
          </tr>
        </table>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="welcometable">
    <div class="WelcomeBox">
      <h2>Welcome to Lumvio</h2>
      <p>The latest episodes and posts of your subscriptions show up on this page.
         Add a subscription, search inside your subscriptions, or browse the directory.</p>
      <a class="FocusLink" href="addsubscription:">Add new subscription</a> -
      <a class="FocusLink" href="initpreferences:">Initialize most used settings</a> -
      <a class="FocusLink" href="openhelp:">Help</a> -
      <a class="FocusLink" href="closewelcomepanel:">Close this panel</a>
    </div>
  </xsl:template>

  <xsl:template match="latestvideos | latestaudios | latestposts" name="latestlist">
    <xsl:variable name="kind" select="substring-after(local-name(), 'latest')"/>
    <div class="LatestList">
      <h3 class="LatestTitle">
        <xsl:choose>
          <xsl:when test="$kind = 'videos'">Latest Videos</xsl:when>
          <xsl:when test="$kind = 'audios'">Latest Audios</xsl:when>
          <xsl:otherwise>Latest Posts</xsl:otherwise>
        </xsl:choose>
        <span class="LatestCounts"> (<xsl:choose>
            <xsl:when test="@newcount &gt; 0"><a class="FocusLink" href="showhighlights:type=new{$kind}"><xsl:value-of select="@newcount"/> new</a></xsl:when>
            <xsl:otherwise><xsl:value-of select="@newcount"/> new</xsl:otherwise>
          </xsl:choose>, <xsl:value-of select="@listedcount"/> listed)</span>
      </h3>
      <xsl:for-each select="videohighlight | audiohighlight | posthighlight">
        <xsl:call-template name="item">
          <xsl:with-param name="kind" select="substring-before(local-name(), 'highlight')"/>
        </xsl:call-template>
      </xsl:for-each>
      <div class="ListFunctions">
        <a class="FocusLink" href="marklisteditemsasread:{$kind}">Mark all as read</a> -
        <a class="FocusLink" href="deletelisteditems:{$kind}">Delete all</a>
      </div>
    </div>
  </xsl:template>

  <!-- The highlights page: its items a page at a time, by feed when grouped. -->
  <xsl:template match="highlights">
    <h3 class="HighlightsTitle"><xsl:value-of select="@title"/>
      <span class="LatestCounts"> (<xsl:value-of select="@totalcount"/>)</span></h3>
    <xsl:if test="@totalcount = 0">
      <div class="NoteBox"><p>There is no item to list here.</p></div>
    </xsl:if>
    <xsl:for-each select="group">
      <div class="HighlightGroup">
        <xsl:if test="@feedid">
          <h4 class="GroupTitle"><xsl:value-of select="feedtitle"/></h4>
          <div class="ListFunctions">
            <a class="FocusLink" href="marklisteditemsoffeedasread:{@feedid}">Mark listed items of this feed as read</a> -
            <a class="FocusLink" href="deletelisteditemsoffeed:{@feedid}">Delete them</a>
          </div>
        </xsl:if>
        <xsl:for-each select="postitem">
          <xsl:call-template name="item">
            <xsl:with-param name="kind" select="@type"/>
          </xsl:call-template>
        </xsl:for-each>
      </div>
    </xsl:for-each>
    <div class="Paging">
      <xsl:call-template name="paging">
        <xsl:with-param name="count" select="number(@pagecount)"/>
        <xsl:with-param name="size" select="number(@pagesize)"/>
        <xsl:with-param name="current" select="number(@pageindex)"/>
      </xsl:call-template>
    </div>
  </xsl:template>

  <!-- A latest-items box alone: the fragment that replaces the shown list. -->
  <xsl:template match="/latestvideos | /latestaudios | /latestposts">
    <xsl:call-template name="latestlist"/>
  </xsl:template>

</xsl:stylesheet>
