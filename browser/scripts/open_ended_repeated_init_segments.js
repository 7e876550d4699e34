// A player that changes quality appends the new rendition's MP4 initialization segment to the
// SourceBuffer that already has one. The engine's MP4 demuxer then takes that segment's duration
// as the end of its track again, and no longer moves the end on with each fragment as it did
// before: an audio track whose times lie past that duration (a live channel's count from when it
// went on air) has every later frame cut off, its buffered range stops growing, and the video
// stalls two seconds after the switch. A repeated segment's durations are marked unknown (all
// ones, as the format has it); the media source takes its duration only from the first
// initialization segment, so nothing else changes. Runs in the page's own world, in every frame,
// before the page's scripts, since players append from there.
(() => {
  if (!window.SourceBuffer) return;
  const DURATION_AT = {  // where a header box's duration is, by box type, for [version 0, 1]
    mvhd: [24, 32], mdhd: [24, 32], tkhd: [28, 36], mehd: [12, 12],
  };
  const PARENTS = new Set(['moov', 'trak', 'mdia', 'mvex']);
  const typeAt = (view, at) => String.fromCharCode(
      view.getUint8(at + 4), view.getUint8(at + 5), view.getUint8(at + 6), view.getUint8(at + 7));
  const isInitSegment = (view) =>
    view.byteLength >= 8 && ['ftyp', 'moov'].includes(typeAt(view, 0));

  const markDurationsUnknown = (view, start, end) => {
    for (let at = start; at + 12 <= end;) {
      const size = view.getUint32(at);
      if (size < 8 || at + size > end) return;  // not a box this walk can read: left as it is
      const type = typeAt(view, at);
      if (PARENTS.has(type)) markDurationsUnknown(view, at + 8, at + size);
      const version = view.getUint8(at + 8);
      const field = DURATION_AT[type]?.[version ? 1 : 0];
      const width = version ? 8 : 4;
      if (field !== undefined && field + width <= size) {
        for (let byte = 0; byte < width; byte++) view.setUint8(at + field + byte, 0xff);
      }
      at += size;
    }
  };

  const initialized = new WeakSet();
  const append = SourceBuffer.prototype.appendBuffer;
  SourceBuffer.prototype.appendBuffer = function (data) {
    const bytes = ArrayBuffer.isView(data)
        ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength) : new Uint8Array(data);
    if (!isInitSegment(new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength))) {
      return append.call(this, data);
    }
    if (!initialized.has(this)) {
      initialized.add(this);
      return append.call(this, data);
    }
    // A copy: the player may keep its segment to append it again.
    const copy = bytes.slice();
    markDurationsUnknown(new DataView(copy.buffer), 0, copy.byteLength);
    return append.call(this, copy);
  };
})();
