// The program's bitmaps: a device-independent bitmap decoded into a picture, and a picture
// scaled smoothly to another size.
#pragma once

#include <span>

#include "platform/backend.h"

// An empty picture, which draws nothing.
bool HasNoPixels(const backend::Bitmap24& picture);

// The picture of a device-independent bitmap (info header, then the pixel rows) at 24 bits per
// pixel; empty when the bytes hold no such bitmap.
backend::Bitmap24 DecodeBitmap24(std::span<const unsigned char> dib);

// The picture resampled to width x height by area averaging: each new pixel is the mean of the
// part of the picture that it covers, weighted by the area covered, rounded to the nearest value.
backend::Bitmap24 ScaleSmoothly(const backend::Bitmap24& picture, int width, int height);
