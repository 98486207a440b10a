// SPDX-License-Identifier: GPL-3.0-or-later
// The picture on the page, sharp at any size, as the game's window shows
// it: the game's page is kept as its own 640 x 350 pixels, enlarged by a
// whole multiple in each direction (every pixel a block, never smoothed),
// then smoothly reduced to the exact size of the picture on the screen, so
// that an edge between two colours is at most one blended pixel wide and
// every pixel away from an edge keeps its palette colour. The picture's
// canvas holds the screen's own pixels, so the browser scales it no more.
export const pageWidth = 640;
export const pageHeight = 350;

// The largest size of the shape within room (both { width, height }, in
// whole pixels), as wide or as tall as the room. A room within a pixel of
// the shape is filled whole, so that rounding leaves no bar one pixel wide.
export function largestOfShape(room, shape) {
  if (room.width <= 0 || room.height <= 0) return { width: 1, height: 1 };
  let size = { width: room.width, height: Math.round((room.width * shape.height) / shape.width) };
  if (size.height > room.height) {
    size = { width: Math.round((room.height * shape.width) / shape.height), height: room.height };
  }
  size.width = Math.min(size.width, room.width);
  if (room.width - size.width <= 1 && room.height - size.height <= 1) size = { ...room };
  return { width: Math.max(1, size.width), height: Math.max(1, size.height) };
}

// The page enlarged by the smallest whole multiple in each direction that
// is at least as large as the picture (never beyond largest, the largest
// canvas side worth making): the page's own size where the picture is no
// larger.
export function wholeMultipleSize(page, picture, largest) {
  const multiple = (part, whole) =>
    Math.max(1, Math.min(Math.ceil(whole / part), Math.floor(largest / part)));
  return { width: page.width * multiple(page.width, picture.width),
           height: page.height * multiple(page.height, picture.height) };
}

// Canvas sides past this are refused by some browsers; no screen needs more.
const largestSide = 8192;

export class SharpPicture {
  // canvas: the one on the page, whose pixels this object sets.
  constructor(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', { alpha: false });
    this.page = document.createElement('canvas');
    this.page.width = pageWidth;
    this.page.height = pageHeight;
    this.pageContext = this.page.getContext('2d', { alpha: false, willReadFrequently: true });
    this.image = this.pageContext.createImageData(pageWidth, pageHeight);
    this.enlarged = document.createElement('canvas');
    this.enlargedContext = null;
  }

  // rgba: the page's pixels, four bytes each.
  put(rgba) {
    this.image.data.set(rgba);
    this.pageContext.putImageData(this.image, 0, 0);
    this.draw();
  }

  // Text mode: the page is black.
  blank() {
    this.pageContext.fillStyle = '#000';
    this.pageContext.fillRect(0, 0, pageWidth, pageHeight);
    this.draw();
  }

  // The picture's size on the screen, in the screen's pixels.
  resize(width, height) {
    if (this.canvas.width === width && this.canvas.height === height) return;
    this.canvas.width = width;
    this.canvas.height = height;
    this.draw();
  }

  draw() {
    const picture = { width: this.canvas.width, height: this.canvas.height };
    const whole = wholeMultipleSize({ width: pageWidth, height: pageHeight }, picture, largestSide);
    const context = this.context;
    if (whole.width === picture.width && whole.height === picture.height) {
      context.imageSmoothingEnabled = false;
      context.drawImage(this.page, 0, 0, picture.width, picture.height);
      return;
    }
    if (this.enlarged.width !== whole.width || this.enlarged.height !== whole.height) {
      this.enlarged.width = whole.width;
      this.enlarged.height = whole.height;
      this.enlargedContext = this.enlarged.getContext('2d', { alpha: false });
    }
    this.enlargedContext.imageSmoothingEnabled = false;
    this.enlargedContext.drawImage(this.page, 0, 0, whole.width, whole.height);
    // Bilinear: each pixel of the picture blends at most the two blocks
    // either side of an edge.
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'low';
    context.drawImage(this.enlarged, 0, 0, picture.width, picture.height);
  }
}
