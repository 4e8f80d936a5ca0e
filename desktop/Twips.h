#pragma once

// Window geometry is worked out in twips (1/1440 inch), as the windows were
// designed. Qt's logical pixels count as 15 twips each, so the layout stays
// right on scaled screens.
namespace corvina::desktop {

inline constexpr int kTwipsPerPixel = 15;

// A control's place in twips.
struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

constexpr int PixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }
// A mouse position, which the windows take in single-precision twips.
inline float PixelsToTwips(double pixels) { return static_cast<float>(pixels * kTwipsPerPixel); }

// Rounded to the nearest pixel, halves away from zero.
constexpr int TwipsToPixels(int twips) {
    const int half = kTwipsPerPixel / 2;
    return twips >= 0 ? (twips + half) / kTwipsPerPixel : -((-twips + half) / kTwipsPerPixel);
}

}  // namespace corvina::desktop
