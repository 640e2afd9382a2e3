<?xml version="1.0" encoding="UTF-8"?>
<!-- The engine's own layouts, used when an item or feed names no style sheet
     of its own, or when its sheet gives no usable layout.
     An item (Media RSS "item", its display state in vs:state): one main
     layout with the thumbnail, the title and a caption that depends on the
     state. Feed data alone (vs:feedData): the main screen's chrome layouts
     "background", "foreground" and "nav-bar". -->
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:xul="http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul"
    xmlns:h="http://www.w3.org/1999/xhtml"
    xmlns:vs="http://schemas.vistrama.com/layout/2008"
    xmlns:media="http://search.yahoo.com/mrss/"
    exclude-result-prefixes="media">

  <!-- "true" when the user marked the item as a favourite. -->
  <xsl:param name="vs:com.vistrama.favorite"/>

  <xsl:variable name="state" select="/*/@vs:state"/>

  <xsl:template match="/vs:feedData" priority="1">
    <vs:layoutSet>
      <xul:window id="background">
        <xul:box id="backdrop" flex="1" style="background-color:#101010"/>
      </xul:window>
      <xul:window id="foreground">
        <xul:box id="overlay" flex="1"/>
      </xul:window>
      <xul:window id="nav-bar">
        <xul:hbox id="bar" align="center" style="height:32px;padding:4px">
          <xul:description id="feed-title" flex="1" style="font-size:14px;color:#ffffff">
            <xsl:value-of select="normalize-space(*[local-name() = 'title'][1])"/>
          </xul:description>
        </xul:hbox>
      </xul:window>
    </vs:layoutSet>
  </xsl:template>

  <xsl:template match="/*">
    <xul:window>
      <xul:vbox id="cell" style="padding:4px">
        <xsl:if test="media:thumbnail[@url]">
          <!-- Pictures come in every shape; one at its natural size would
               push the title out of a cell that is not its own shape. -->
          <xul:image id="thumbnail" src="{media:thumbnail[@url][1]/@url}"
                     style="-vs-image-resize:scale-down"/>
        </xsl:if>
        <xul:description id="title" style="font-size:13px;font-weight:bold;color:#ffffff">
          <xsl:if test="$vs:com.vistrama.favorite = 'true'">* </xsl:if>
          <xsl:value-of select="normalize-space(title)"/>
        </xul:description>
        <xsl:call-template name="caption"/>
      </xul:vbox>
    </xul:window>
  </xsl:template>

  <!-- Nothing while the cell waits for its item; the link on hover; the
       description when the item is selected or full screen. -->
  <xsl:template name="caption">
    <xsl:choose>
      <xsl:when test="$state = 'placeholder'">
        <xul:description id="caption" style="color:#808080">...</xul:description>
      </xsl:when>
      <xsl:when test="$state = 'thumbnail-hover' and normalize-space(link) != ''">
        <xul:description id="caption" style="font-size:11px;color:#c0c0c0">
          <h:a href="{normalize-space(link)}"><xsl:value-of select="normalize-space(link)"/></h:a>
        </xul:description>
      </xsl:when>
      <xsl:when test="($state = 'selected' or $state = 'full-screen') and normalize-space(description) != ''">
        <xul:description id="caption" style="font-size:12px;color:#e0e0e0">
          <xsl:value-of select="normalize-space(description)"/>
        </xul:description>
      </xsl:when>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
