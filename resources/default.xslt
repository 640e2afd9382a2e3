<?xml version="1.0" encoding="UTF-8"?>
<!-- The engine's own layouts, used when an item or feed names no style sheet
     of its own, or when its sheet gives no usable layout.
     An item (Media RSS "item", its display state in vs:state): on the wall
     its picture with its title over its lower edge; full screen its best
     picture fitted in the window with the title and the description under
     it. Feed data
     alone (vs:feedData): the main screen's chrome layouts "background",
     "foreground" and "nav-bar". -->
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:xul="http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul"
    xmlns:h="http://www.w3.org/1999/xhtml"
    xmlns:vs="http://schemas.vistrama.com/layout/2008"
    xmlns:media="http://search.yahoo.com/mrss/"
    exclude-result-prefixes="media">

  <!-- "true" when the user marked the item as a favourite. -->
  <xsl:param name="vs:com.vistrama.favorite"/>
  <!-- The wall's thumbnail size: cells decode their picture at it, as the
       wall's own thumbnail load does, so both are one picture. -->
  <xsl:param name="vs:sys.max-thumb-pixel-width" select="256"/>
  <xsl:param name="vs:sys.max-thumb-pixel-height" select="256"/>

  <xsl:variable name="state" select="/*/@vs:state"/>
  <xsl:variable name="upper" select="'ABCDEFGHIJKLMNOPQRSTUVWXYZ'"/>
  <xsl:variable name="lower" select="'abcdefghijklmnopqrstuvwxyz'"/>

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
    <!-- The item's media in the order the feed parser left them: pictures
         among the contents first (the one closest to the screen size
         first), then enclosures. A content without a type is a picture. -->
    <xsl:variable name="thumbnails"
        select="(media:thumbnail | media:group/media:thumbnail)[normalize-space(@url) != '']"/>
    <xsl:variable name="contents"
        select="(media:content | media:group/media:content)[normalize-space(@url) != '']"/>
    <xsl:variable name="pictures"
        select="$contents[(not(@medium) or @medium = 'image') and
                          (normalize-space(@type) = '' or
                           starts-with(translate(@type, $upper, $lower), 'image'))]"/>
    <xsl:variable name="enclosures"
        select="enclosure[normalize-space(@url) != '' and
                          (normalize-space(@type) = '' or
                           starts-with(translate(@type, $upper, $lower), 'image'))]"/>
    <xsl:choose>
      <xsl:when test="$state = 'full-screen'">
        <xsl:call-template name="full-screen">
          <xsl:with-param name="picture"
              select="($pictures | $enclosures[not($pictures)] |
                       $thumbnails[not($pictures or $enclosures)])[1]"/>
          <xsl:with-param name="first-content" select="$contents[1]"/>
          <xsl:with-param name="flash"
              select="$contents[translate(normalize-space(@type), $upper, $lower) =
                                'application/x-shockwave-flash'][1]"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise>
        <xsl:call-template name="cell">
          <xsl:with-param name="picture"
              select="($thumbnails | $pictures[not($thumbnails)] |
                       $enclosures[not($thumbnails or $pictures)])[1]"/>
        </xsl:call-template>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- A wall cell: the picture filling the cell, the title over its lower
       edge on a shaded band, so that the cell is the picture's shape in
       every state. The selected cell's layout is laid out larger (and seen
       closer): its picture is decoded at the screen's size and its title
       is larger. -->
  <xsl:template name="cell">
    <xsl:param name="picture"/>
    <xsl:variable name="k">
      <xsl:choose>
        <xsl:when test="$state = 'selected'">3</xsl:when>
        <xsl:otherwise>1</xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xul:window>
      <xul:stack id="cell" style="-vs-auto-size:thumbnail">
        <xsl:if test="$picture">
          <xul:image id="thumbnail" src="{normalize-space($picture/@url)}">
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
            <xsl:call-template name="title">
              <xsl:with-param name="size" select="13 * $k"/>
              <xsl:with-param name="line" select="16 * $k"/>
              <xsl:with-param name="expand" select="true()"/>
            </xsl:call-template>
            <xsl:if test="$state = 'thumbnail-hover' and normalize-space(link) != ''">
              <xul:description id="caption"
                  style="font-size:11px;line-height:14px;max-height:14px;color:#c0c0c0;-vs-text-truncate-mode:ellipsis">
                <h:a href="{normalize-space(link)}"><xsl:value-of select="normalize-space(link)"/></h:a>
              </xul:description>
            </xsl:if>
          </xul:vbox>
        </xul:vbox>
      </xul:stack>
    </xul:window>
  </xsl:template>

  <!-- Full screen: the picture fitted in the window with its shape kept,
       never enlarged beyond twice its size, the title and a few lines of
       the description under it. A video or movie keeps its own media cell,
       with the picture when it cannot play; a Flash movie among the contents
       plays first, at its own size when the feed gives one. -->
  <xsl:template name="full-screen">
    <xsl:param name="picture"/>
    <xsl:param name="first-content"/>
    <xsl:param name="flash"/>
    <xsl:variable name="type" select="translate($first-content/@type, $upper, $lower)"/>
    <xsl:variable name="movie"
        select="$first-content[starts-with($type, 'video') or
                               $type = 'application/x-shockwave-flash' or
                               @medium = 'video']"/>
    <xul:window>
      <xul:vbox id="detail" flex="1" align="center" pack="center" style="padding:12px">
        <xsl:choose>
          <xsl:when test="$flash">
            <vs:embedGroup id="picture" flex="1"
                style="-vs-image-resize:scale-both;-vs-image-max-scale:2;min-width:160px;min-height:120px">
              <vs:embed src="{normalize-space($flash/@url)}" type="application/x-shockwave-flash">
                <xsl:if test="normalize-space($flash/@width) != '' or normalize-space($flash/@height) != ''">
                  <xsl:attribute name="style">
                    <xsl:if test="normalize-space($flash/@width) != ''">-vs-image-width:<xsl:value-of select="normalize-space($flash/@width)"/>px</xsl:if>
                    <xsl:if test="normalize-space($flash/@width) != '' and normalize-space($flash/@height) != ''">;</xsl:if>
                    <xsl:if test="normalize-space($flash/@height) != ''">-vs-image-height:<xsl:value-of select="normalize-space($flash/@height)"/>px</xsl:if>
                  </xsl:attribute>
                </xsl:if>
              </vs:embed>
              <xsl:if test="$picture">
                <vs:embed src="{normalize-space($picture/@url)}" type="image/jpeg"/>
              </xsl:if>
            </vs:embedGroup>
          </xsl:when>
          <xsl:when test="$movie">
            <vs:embedGroup id="picture" flex="1"
                style="-vs-image-resize:scale-both;-vs-image-max-scale:2;min-width:160px;min-height:120px">
              <vs:embed src="{normalize-space($movie/@url)}" type="{$movie/@type}">
                <xsl:if test="$movie/@width and $movie/@height">
                  <xsl:attribute name="style">-vs-image-width:<xsl:value-of select="$movie/@width"/>px;-vs-image-height:<xsl:value-of select="$movie/@height"/>px</xsl:attribute>
                </xsl:if>
              </vs:embed>
              <xsl:if test="$picture">
                <vs:embed src="{normalize-space($picture/@url)}" type="image/jpeg"/>
              </xsl:if>
            </vs:embedGroup>
          </xsl:when>
          <xsl:when test="$picture">
            <xul:image id="picture" flex="1" src="{normalize-space($picture/@url)}"
                       style="-vs-image-resize:scale-both;-vs-image-max-scale:2;min-width:160px;min-height:120px"/>
          </xsl:when>
        </xsl:choose>
        <xsl:call-template name="title">
          <xsl:with-param name="size" select="18"/>
          <xsl:with-param name="line" select="22"/>
        </xsl:call-template>
        <xsl:if test="normalize-space(description) != ''">
          <xul:description id="caption"
              style="font-size:13px;line-height:17px;max-height:51px;color:#d0d0d0;-vs-text-truncate-mode:ellipsis">
            <xsl:value-of select="normalize-space(description)"/>
          </xul:description>
        </xsl:if>
      </xul:vbox>
    </xul:window>
  </xsl:template>

  <!-- The title on at most two lines, cut with an ellipsis. -->
  <xsl:template name="title">
    <xsl:param name="size"/>
    <xsl:param name="line"/>
    <xsl:param name="expand" select="false()"/>
    <xul:description id="title"
        style="font-size:{$size}px;line-height:{$line}px;max-height:{2 * $line}px;font-weight:bold;color:#ffffff;-vs-text-truncate-mode:ellipsis;-vs-text-box-expand:{$expand}">
      <xsl:if test="$vs:com.vistrama.favorite = 'true'">* </xsl:if>
      <xsl:value-of select="normalize-space(title)"/>
    </xul:description>
  </xsl:template>
</xsl:stylesheet>
