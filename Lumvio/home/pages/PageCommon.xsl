<?xml version="1.0" encoding="utf-8"?>
<!-- What every home page shares: head, tab bar, notes, side boxes, items and paging.
     Text from feeds and from the directory service is always written escaped; only the
     builder's own HTML, a post's sanitised content and the maker's messages are written
     as markup. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

  <xsl:output method="html" encoding="utf-8" indent="no"/>

  <xsl:template name="pagehead">
    <head>
      <meta http-equiv="content-type" content="text/html; charset=utf-8"/>
      <link href="PostStyle.css" rel="stylesheet" type="text/css"/>
      <title>Lumvio</title>
    </head>
  </xsl:template>

  <!-- Only http and https addresses become links; anything else stays text. -->
  <xsl:template name="weblink">
    <xsl:param name="address"/>
    <xsl:param name="label"/>
    <xsl:param name="class" select="'ItemLink'"/>
    <xsl:variable name="clean" select="normalize-space($address)"/>
    <xsl:variable name="lower" select="translate($clean, 'HTPS', 'htps')"/>
    <xsl:choose>
      <xsl:when test="starts-with($lower, 'http://') or starts-with($lower, 'https://')">
        <a class="{$class}" href="{$clean}"><xsl:value-of select="$label"/></a>
      </xsl:when>
      <xsl:otherwise><span class="{$class}"><xsl:value-of select="$label"/></span></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="tabs">
    <div class="TabBar">
      <xsl:for-each select="tab">
        <!-- A space between the tabs: where a page shows without its style (the text
             engine) the tabs' padding is lost, and they would run together. -->
        <xsl:if test="position() &gt; 1"><xsl:text> </xsl:text></xsl:if>
        <a href="{@href}">
          <xsl:attribute name="class">
            <xsl:choose>
              <xsl:when test="@selected = 'yes'">Tab SelectedTab</xsl:when>
              <xsl:otherwise>Tab</xsl:otherwise>
            </xsl:choose>
          </xsl:attribute>
          <xsl:value-of select="."/>
        </a>
      </xsl:for-each>
    </div>
  </xsl:template>

  <xsl:template match="loading">
    <div class="LoadingNote">
      <p><xsl:value-of select="."/> ...</p>
      <a class="FocusLink" href="cancelload:">Cancel</a>
    </div>
  </xsl:template>

  <xsl:template match="noservice">
    <div class="NoteBox"><p><xsl:value-of select="."/></p></div>
  </xsl:template>

  <xsl:template match="failedmsg">
    <div class="NoteBox">
      <p><xsl:value-of select="."/></p>
      <a class="FocusLink" href="tryagain:">Try again</a>
    </div>
  </xsl:template>

  <!-- Boxes of the builder's own HTML and the maker's messages. -->
  <xsl:template match="selfsidebox">
    <div class="SideBoxHolder"><xsl:value-of select="content" disable-output-escaping="yes"/></div>
  </xsl:template>

  <xsl:template match="selfcontentbox">
    <div class="ContentBoxHolder"><xsl:value-of select="." disable-output-escaping="yes"/></div>
  </xsl:template>

  <!-- The functions box of a listing: its HTML description, then its links. -->
  <xsl:template match="sitesidebox | searchsidebox | ratingssidebox">
    <div class="FunctionsBox">
      <xsl:if test="query != ''">
        <p class="FunctionsQuery"><xsl:value-of select="query"/></p>
      </xsl:if>
      <xsl:value-of select="description" disable-output-escaping="yes"/>
      <ul class="FunctionList">
        <xsl:for-each select="function">
          <li><a class="FocusLink" href="{@href}"><xsl:value-of select="."/></a></li>
        </xsl:for-each>
      </ul>
    </div>
  </xsl:template>

  <xsl:template match="searchbar | searchbox">
    <form class="SearchBar" name="search" action="search:" method="get">
      <input type="hidden" name="stype">
        <xsl:attribute name="value">
          <xsl:choose>
            <xsl:when test="@type != ''"><xsl:value-of select="@type"/></xsl:when>
            <xsl:otherwise>podcast</xsl:otherwise>
          </xsl:choose>
        </xsl:attribute>
      </input>
      <input class="GrayInputField" type="text" name="query" value="{@query}"/>
      <input class="PurpleButton" type="submit" value="Search"/>
    </form>
  </xsl:template>

  <!-- One episode or post, stored or listed by the service. -->
  <xsl:template name="item">
    <xsl:param name="kind"/>
    <div class="Item">
      <div class="ItemTitle">
        <xsl:call-template name="weblink">
          <xsl:with-param name="address" select="link"/>
          <xsl:with-param name="label" select="title"/>
        </xsl:call-template>
        <xsl:if test="filetype != ''">
          <xsl:text> </xsl:text>
          <span class="FileType"><xsl:value-of select="filetype"/></span>
        </xsl:if>
      </div>
      <div class="HighlightExtras">
        <xsl:value-of select="sourcechannel | origin_feedtitle"/>
        <xsl:if test="pubdate != ''"> | <xsl:value-of select="pubdate"/></xsl:if>
        <xsl:if test="filesize != ''"> | <xsl:value-of select="filesize"/></xsl:if>
      </div>
      <div class="ItemContent">
        <xsl:choose>
          <xsl:when test="encodedcontent != ''">
            <xsl:value-of select="encodedcontent" disable-output-escaping="yes"/>
          </xsl:when>
          <xsl:otherwise><xsl:value-of select="desc" disable-output-escaping="yes"/></xsl:otherwise>
        </xsl:choose>
      </div>
      <div class="SR_ExtraInfo">
        <xsl:if test="$kind != 'post'">
          <a class="OrangeFocusLink" href="playpostitem:{@assocguid}">play</a> -
          <xsl:choose>
            <xsl:when test="@downloaded = 'yes'"><span class="DownloadedBadge">downloaded</span></xsl:when>
            <xsl:otherwise><a class="OrangeFocusLink" href="downloadpostitem:{@assocguid}">download</a></xsl:otherwise>
          </xsl:choose> -
        </xsl:if>
        <a class="OrangeFocusLink" href="optionsonpostitem:{@assocguid}">options</a> -
        <a class="OrangeFocusLink" href="markitemasread:{@assocguid}">mark as read</a> -
        <a class="OrangeFocusLink" href="deleteitem:{@assocguid}">delete</a>
      </div>
    </div>
  </xsl:template>

  <!-- An episode of a service answer, acted on by its key. -->
  <xsl:template match="episodeitem | rateditem">
    <div class="Item">
      <div class="ItemTitle">
        <xsl:call-template name="weblink">
          <xsl:with-param name="address" select="link"/>
          <xsl:with-param name="label" select="title"/>
        </xsl:call-template>
      </div>
      <div class="HighlightExtras"><xsl:value-of select="origin_feedtitle"/></div>
      <div class="ItemContent"><xsl:value-of select="content" disable-output-escaping="yes"/></div>
      <div class="SR_ExtraInfo">
        <a class="OrangeFocusLink" href="playsearchresult:{@guid}">play</a> -
        <a class="OrangeFocusLink" href="downloadsearchresult:{@guid}">download</a> -
        <a class="OrangeFocusLink" href="optionsonsearchresult:{@guid}">options</a>
      </div>
    </div>
  </xsl:template>

  <!-- A site of a service answer, with its subscribe mark. -->
  <xsl:template name="siteentry">
    <div class="Site">
      <div class="ItemTitle">
        <xsl:call-template name="weblink">
          <xsl:with-param name="address" select="link"/>
          <xsl:with-param name="label" select="feedtitle | title"/>
        </xsl:call-template>
      </div>
      <div class="ItemContent"><xsl:value-of select="description"/></div>
      <div class="SR_ExtraInfo">
        <xsl:choose>
          <xsl:when test="@subscribed = 'yes' or subscribenow/issubscribed = 'yes'">
            <span class="SubscribedMark">subscribed</span>
          </xsl:when>
          <xsl:when test="feedaddress != ''">
            <a class="OrangeFocusLink" href="subscribe:{normalize-space(feedaddress)}">subscribe</a>
          </xsl:when>
        </xsl:choose>
      </div>
    </div>
  </xsl:template>

  <!-- Page links: "start" is the first item number of a page. -->
  <xsl:template name="paging">
    <xsl:param name="count"/>
    <xsl:param name="size"/>
    <xsl:param name="current"/>
    <xsl:param name="page" select="0"/>
    <xsl:if test="$page &lt; $count and $count &gt; 1">
      <xsl:choose>
        <xsl:when test="$page = $current"><b class="CurrentPage"><xsl:value-of select="$page + 1"/></b></xsl:when>
        <xsl:otherwise><a class="PageLink" href="navpage:start={$page * $size}"><xsl:value-of select="$page + 1"/></a></xsl:otherwise>
      </xsl:choose>
      <xsl:text> </xsl:text>
      <xsl:call-template name="paging">
        <xsl:with-param name="count" select="$count"/>
        <xsl:with-param name="size" select="$size"/>
        <xsl:with-param name="current" select="$current"/>
        <xsl:with-param name="page" select="$page + 1"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <!-- Text nodes of elements without a template of their own are not shown. -->
  <xsl:template match="text()"/>

</xsl:stylesheet>
