<?xml version="1.0" encoding="utf-8"?>
<!-- The episode ratings listing. -->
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
              <xsl:apply-templates select="loading | noservice | failedmsg"/>
              <xsl:apply-templates select="ratingspanel/ratings/rateditem | ratingspanel/ratings/episodeitem"/>
            </td>
            <td class="PageSide"><xsl:apply-templates select="ratingssidebox"/></td>
          </tr>
        </table>
      </body>
    </html>
  </xsl:template>

</xsl:stylesheet>
