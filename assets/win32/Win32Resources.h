#pragma once

// The resources of the Windows program (assets/corvina.rc.in): pictures
// rendered from the SVGs at build time.
#define CORVINA_HANDSET_1X 101  // 173 x 400, for 96 dots per inch
#define CORVINA_HANDSET_2X 102  // 346 x 800, for more than 120
// In the handset bitmaps, the colour of the pixels outside the handset's
// shape, and of its rim, over which the edge's part-transparent pixels lie.
#define CORVINA_HANDSET_OUTSIDE RGB(0xFF, 0x00, 0xFF)
#define CORVINA_HANDSET_RIM RGB(0x5A, 0x5D, 0x63)
#define CORVINA_PROGRAM_ICON 111
#define CORVINA_TRAY_ICON 112  // silver is transparent
#define CORVINA_MINIDISC_ICON 113
