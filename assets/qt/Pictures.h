#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRegion>

// The pictures built into the programs, drawn from their vector sources at
// whatever pixel density the screen has when first shown; the icons shown
// from the start come rendered in their sizes, so that no SVG is drawn
// before a window opens.
namespace corvina::assets {

// The handset picture, 173 x 400 logical pixels, the remote panel's
// background, drawn for `devicePixelRatio` device pixels per logical one.
QPixmap Handset(qreal devicePixelRatio = 1.0);
// The handset's outline in logical pixels: every pixel of the picture that is
// at least half opaque. Outside it the picture is transparent.
QRegion HandsetShape();
// The colour of the handset's rim, under the part-transparent pixels of its
// edge inside the outline.
inline constexpr QRgb kHandsetRim = 0xFF5A5D63;
// The notification-area picture, 16 x 16 at scale 1: the glyph without its
// silver background, which is the transparent part.
QIcon TrayIcon();
// The program's icon, 33 x 33 at scale 1; the panel's too. At up to 16
// pixels it is a simpler drawing made for that size.
QIcon ProgramIcon();
// The 16 x 16 icon of the recorder and titler windows.
QIcon MiniDiscIcon();

}  // namespace corvina::assets
