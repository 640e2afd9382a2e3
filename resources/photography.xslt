<?xml version="1.0" encoding="UTF-8"?>
<!-- The layouts of local photos (folders and the photo library): on the
     wall the thumbnail with the caption over its lower edge, as the
     engine's default cell; full screen the picture fitted in the window
     with the caption and the date it was taken under it. The item's file facts (creation-date, from the file itself)
     travel in its own text. -->
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:xul="http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul"
    xmlns:vs="http://schemas.vistrama.com/layout/2008"
    xmlns:media="http://search.yahoo.com/mrss/"
    exclude-result-prefixes="media">

  <xsl:param name="vs:sys.max-thumb-pixel-width" select="256"/>
  <xsl:param name="vs:sys.max-thumb-pixel-height" select="256"/>

  <xsl:variable name="state" select="/*/@vs:state"/>

  <xsl:template match="/*">
    <xsl:variable name="thumbnail"
        select="(media:thumbnail | media:group/media:thumbnail)[normalize-space(@url) != ''][1]"/>
    <xsl:variable name="content"
        select="(media:content | media:group/media:content)[normalize-space(@url) != ''][1]"/>
    <xsl:variable name="caption" select="normalize-space(title)"/>
    <xsl:variable name="date" select="normalize-space(*[local-name() = 'creation-date'][1])"/>
    <xul:window>
      <xsl:choose>
        <xsl:when test="$state = 'full-screen'">
          <xul:vbox id="detail" flex="1" align="center" pack="center" style="padding:12px">
            <xsl:if test="$content | $thumbnail">
              <xul:image id="picture" flex="1"
                  src="{normalize-space(($content | $thumbnail[not($content)])[1]/@url)}"
                  style="-vs-image-resize:scale-both;-vs-image-max-scale:2;min-width:160px;min-height:120px"/>
            </xsl:if>
            <xsl:if test="$caption != ''">
              <xul:description id="caption"
                  style="font-size:18px;line-height:22px;max-height:44px;font-weight:bold;color:#ffffff;-vs-text-truncate-mode:ellipsis">
                <xsl:value-of select="$caption"/>
              </xul:description>
            </xsl:if>
            <xsl:if test="$date != ''">
              <xul:description id="creation-date"
                  style="font-size:13px;line-height:17px;color:#c0c0c0">
                <xsl:value-of select="$date"/>
              </xul:description>
            </xsl:if>
          </xul:vbox>
        </xsl:when>
        <xsl:otherwise>
          <!-- As the engine's default cell: the picture filling the cell,
               the caption over its lower edge on a shaded band; the
               selected cell's is larger. -->
          <xsl:variable name="k">
            <xsl:choose>
              <xsl:when test="$state = 'selected'">3</xsl:when>
              <xsl:otherwise>1</xsl:otherwise>
            </xsl:choose>
          </xsl:variable>
          <xul:stack id="cell" style="-vs-auto-size:thumbnail">
            <xsl:if test="$thumbnail">
              <xul:image id="thumbnail" src="{normalize-space($thumbnail/@url)}">
                <xsl:attribute name="style">
                  <xsl:text>-vs-image-resize:scale-both</xsl:text>
                  <xsl:if test="$state != 'selected'">
                    <xsl:text>;-vs-max-pixel-width:</xsl:text>
                    <xsl:value-of select="$vs:sys.max-thumb-pixel-width"/>
                    <xsl:text>px;-vs-max-pixel-height:</xsl:text>
                    <xsl:value-of select="$vs:sys.max-thumb-pixel-height"/>
                    <xsl:text>px</xsl:text>
                  </xsl:if>
                </xsl:attribute>
              </xul:image>
            </xsl:if>
            <xul:vbox id="band" pack="end">
              <xul:vbox id="caption-band"
                  style="padding:{3 * $k}px;-vs-background-gradient-color-1:#000000;-vs-background-gradient-color-2:#000000;-vs-background-gradient-opacity-1:0.25;-vs-background-gradient-opacity-2:0.7;-vs-background-gradient-angle:90">
                <xul:description id="title"
                    style="font-size:{13 * $k}px;line-height:{16 * $k}px;max-height:{32 * $k}px;font-weight:bold;color:#ffffff;-vs-text-truncate-mode:ellipsis;-vs-text-box-expand:true">
                  <xsl:value-of select="$caption"/>
                </xul:description>
              </xul:vbox>
            </xul:vbox>
          </xul:stack>
        </xsl:otherwise>
      </xsl:choose>
    </xul:window>
  </xsl:template>
</xsl:stylesheet>
