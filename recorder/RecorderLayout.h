#pragma once

#include "desktop/Twips.h"

namespace corvina::recorder {

using desktop::TwipsRect;

// A line of the recording status: its caption and the value beside it,
// placed from the frame's corner.
struct StatusLine {
    const char* caption;
    TwipsRect captionPlace;
    TwipsRect valuePlace;
};

struct RecorderLayout {
    TwipsRect playList;          // txtPlayList
    TwipsRect browse;            // cmdBrowse
    TwipsRect go;                // cmdGo
    TwipsRect discTitleCaption;  // lblDiscTitle
    TwipsRect discTitle;         // txtDiscTitle
    TwipsRect status;            // frmRecordingStatus
    StatusLine track;            // lblStatusTrack, lblStatus_track
    StatusLine trackName;        // lblStatusName, lblStatus_name
    StatusLine trackPosition;    // lblStatusPosition, lblStatus_pos
    // What the run does now and how it ended, beside Go!: up to three lines.
    TwipsRect stage;             // lblStage
};

// The status captions start here and their values here, inside the frame.
inline constexpr int kCaptionLeft = 120;
inline constexpr int kValueLeft = 1800;

// The design of the window, which keeps its size: client area and the
// controls' places, in twips.
inline constexpr int kDesignClientWidth = 4680;
inline constexpr int kDesignClientHeight = 3195;
inline constexpr RecorderLayout kDesignLayout{
    {120, 120, 3375, 285},
    {3600, 120, 975, 255},
    {3000, 600, 1575, 375},
    {120, 1200, 855, 255},
    {960, 1200, 3495, 285},
    {120, 1560, 4455, 1575},
    {"Current track:", {kCaptionLeft, 360, 1815, 255}, {kValueLeft, 360, 1815, 255}},
    {"Current track name:", {kCaptionLeft, 720, 1815, 255}, {kValueLeft, 720, 1815, 255}},
    {"Current track position:", {kCaptionLeft, 1080, 1815, 255}, {kValueLeft, 1080, 1815, 255}},
    {120, 570, 2760, 600},
};

// The type is fitted to the longest caption. A caption clears its value
// when it ends further off than words are apart, the width of two blanks;
// nearer, caption and value read as one ("position:51%"). The room runs
// from the caption's start to the value's.
inline constexpr const char* kLongestCaption = kDesignLayout.trackPosition.caption;
inline constexpr int kCaptionRoomTwips = kValueLeft - kCaptionLeft;
constexpr bool CaptionClearsValue(int captionWidth, int twoBlanksWidth, int roomWidth) {
    return captionWidth + twoBlanksWidth <= roomWidth;
}

}  // namespace corvina::recorder
