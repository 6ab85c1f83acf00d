// What the page reads of MPEG-2 (and MPEG-1) video itself: whether a
// picture (a PES packet's payload) starts a group a decoder can start at,
// an I picture after a sequence header, and its picture size.

// The start codes of bytes: calls visit(code, at) with the byte after each
// 00 00 01 (its position at); visit returns false to stop.
function startCodes(bytes, visit) {
  const n = bytes.length;
  for (let i = 0; i + 3 < n; i++) {
    if (bytes[i] !== 0 || bytes[i + 1] !== 0 || bytes[i + 2] !== 1) continue;
    if (visit(bytes[i + 3], i + 3) === false) return;
    i += 3;
  }
}

// An I picture that follows a sequence header in the same packet. Only
// the headers up to the picture's first slice are looked at.
export function isMpeg2Key(bytes) {
  let sequence = false;
  let key = false;
  startCodes(bytes, (code, at) => {
    if (code === 0xb3) {
      sequence = true;
    } else if (code === 0x00) { // picture: temporal reference (10 bits), coding type (3)
      key = sequence && at + 2 < bytes.length && ((bytes[at + 2] >> 3) & 7) === 1;
      return false;
    } else if (code >= 0x01 && code <= 0xaf) { // a slice before any picture header
      return false;
    }
    return true;
  });
  return key;
}

// "W x H" from a packet's sequence header, or "".
export function sizeOfSequence(bytes) {
  let size = '';
  startCodes(bytes, (code, at) => {
    if (code !== 0xb3 || at + 4 > bytes.length) return true;
    const w = (bytes[at + 1] << 4) | (bytes[at + 2] >> 4);
    const h = ((bytes[at + 2] & 0x0f) << 8) | bytes[at + 3];
    size = w + ' x ' + h;
    return false;
  });
  return size;
}
