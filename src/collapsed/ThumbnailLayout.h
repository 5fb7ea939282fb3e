#pragma once
// Lays the visible thumbnails out again for the screens and the thumbnail
// settings as they are now (after a change of the screens or of the
// thumbnail settings).
//
// Main thread only.

namespace tuckaway {

// With "thumbnailArrange" (or else "thumbnailShowIcon") on, the grids are
// rebuilt once first. Then every visible collapsed window that is a
// thumbnail (tkAction 1, an ImageView inside) takes its thumbnail frame in
// its own space again (without "thumbnailArrange" its top-left corner
// stays), its picture is sized to it, and the window grows by the part of
// the title strip lost at the new scale -- downward, but never out of the
// visible frame of its screen at the bottom; its hover label is closed and its
// tracking areas are made anew. A thumbnail left on no screen (its screen
// was removed) follows its real window, which the system moved onto a
// screen still there: it takes the thumbnail frame of the window's new
// place. Other windows are left alone.
void updateThumbnailWindows();

}  // namespace tuckaway
