// The window icon's pictures as pixels, generated at build time from src/ui/icons/tabla-*.png
// (tools/icon_pixels.cpp).
#pragma once

namespace tabla::iconpixels {

struct Picture
{
    int width;
    int height;
    int format; // the QImage::Format that reading the PNG file gives
    const unsigned int *pixels; // width * height words, row by row
};

extern const Picture pictures[];
extern const int pictureCount;

} // namespace tabla::iconpixels
