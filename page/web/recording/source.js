// A recording read in slices (Blob.slice), never whole: a few chunks are
// kept, the least recently used making room, so that the memory a file
// of any size takes stays bounded.
export const kChunk = 1 << 20;
const kKeptChunks = 24;

export class FileSource {
  constructor(blob) {
    this.blob = blob;
    this.size = blob.size;
    this.kept = new Map(); // chunk number -> Uint8Array, in order of use
    this.bytesRead = 0;
  }

  async chunk(n) {
    let bytes = this.kept.get(n);
    if (bytes) {
      this.kept.delete(n);
    } else {
      const from = n * kChunk;
      bytes = new Uint8Array(await this.blob.slice(from, Math.min(this.size, from + kChunk))
        .arrayBuffer());
      this.bytesRead += bytes.length;
      if (this.kept.size >= kKeptChunks) this.kept.delete(this.kept.keys().next().value);
    }
    this.kept.set(n, bytes);
    return bytes;
  }

  // A few bytes from pos, from the kept chunks or else read on their own
  // (a look at one spot, which should not push out the chunks kept).
  async peek(pos, length) {
    const n = Math.floor(pos / kChunk);
    if (this.kept.has(n) && pos + length <= (n + 1) * kChunk) return this.read(pos, length);
    const bytes = new Uint8Array(await this.blob.slice(pos, Math.min(this.size, pos + length))
      .arrayBuffer());
    this.bytesRead += bytes.length;
    return bytes;
  }

  // The bytes from pos, length long or up to the end of the file.
  async read(pos, length) {
    const end = Math.min(this.size, pos + length);
    if (pos >= end) return new Uint8Array(0);
    const first = Math.floor(pos / kChunk);
    const last = Math.floor((end - 1) / kChunk);
    if (first === last) {
      const c = await this.chunk(first);
      return c.subarray(pos - first * kChunk, end - first * kChunk);
    }
    const out = new Uint8Array(end - pos);
    for (let n = first; n <= last; n++) {
      const c = await this.chunk(n);
      const from = Math.max(pos, n * kChunk);
      const to = Math.min(end, (n + 1) * kChunk);
      out.set(c.subarray(from - n * kChunk, to - n * kChunk), from - pos);
    }
    return out;
  }
}
