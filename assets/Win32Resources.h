#pragma once

// The resources of the Windows program (assets/corvina.rc.in): pictures
// rendered from the SVGs at build time.
#define CORVINA_HANDSET_1X 101  // 173 x 400, for 96 dots per inch
#define CORVINA_HANDSET_2X 102  // 346 x 800, for more than 120
#define CORVINA_PROGRAM_ICON 111
#define CORVINA_TRAY_ICON 112  // silver is transparent
#define CORVINA_MINIDISC_ICON 113
