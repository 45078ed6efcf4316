#pragma once
// The pictures mosaic and blur strokes paint from: a copy of the canvas
// made unreadable, so that what the agent covers is really hidden in the
// saved picture. Cells and the blur are laid from the picture's origin.

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

// Every cell_size x cell_size block (from the origin) becomes the mean of
// its pixels. A new image surface, or null when source is not one.
cairo_surface_t* MakeMosaicTexture(cairo_surface_t* source, int cell_size);
// A blur whose radius grows with cell_size (three box passes each way,
// close to a Gaussian). A new image surface, or null.
cairo_surface_t* MakeBlurTexture(cairo_surface_t* source, int cell_size);
// The blur radius of a cell size.
int BlurRadiusOfCell(int cell_size);

}  // namespace ui
