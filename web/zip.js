// Zip files for the page: reading a game or a save archive (stored or
// deflated entries, inflated by the browser's DecompressionStream) and
// writing a save archive (stored entries).
'use strict';
const TarvZip = (() => {
  const crcTable = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  async function inflateRaw(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }
  // The entries of a zip archive: [{name, data}], folders left out. Throws
  // an Error saying what is wrong when the bytes are not a zip archive.
  async function read(buffer) {
    const bytes = new Uint8Array(buffer);
    const view = new DataView(buffer);
    let end = -1;
    for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 65557); --i) {
      if (view.getUint32(i, true) === 0x06054b50) { end = i; break; }
    }
    if (end < 0) throw new Error('not a zip archive');
    const count = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    const entries = [];
    const decoder = new TextDecoder();
    for (let n = 0; n < count; ++n) {
      if (view.getUint32(at, true) !== 0x02014b50) throw new Error('a damaged zip archive');
      const method = view.getUint16(at + 10, true);
      const size = view.getUint32(at + 20, true);
      const nameLength = view.getUint16(at + 28, true);
      const extra = view.getUint16(at + 30, true), comment = view.getUint16(at + 32, true);
      const local = view.getUint32(at + 42, true);
      const name = decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength));
      at += 46 + nameLength + extra + comment;
      if (name.endsWith('/')) continue;
      const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
      const packed = bytes.subarray(start, start + size);
      if (method === 0) entries.push({name, data: packed.slice()});
      else if (method === 8) entries.push({name, data: await inflateRaw(packed)});
      else throw new Error(`${name}: a compression method this page cannot read`);
    }
    return entries;
  }
  // A zip archive of stored entries from [{name, data}].
  function write(entries) {
    const encoder = new TextEncoder();
    // Every entry is stamped with the time of writing, in the archive's DOS
    // form (local time, two-second steps); a zero date is invalid there.
    const now = new Date();
    const dosTime = (now.getHours() << 11) | (now.getMinutes() << 5) | (now.getSeconds() >> 1);
    const dosDate = ((Math.max(now.getFullYear(), 1980) - 1980) << 9) |
                    ((now.getMonth() + 1) << 5) | now.getDate();
    const parts = [], central = [];
    let offset = 0;
    for (const e of entries) {
      const name = encoder.encode(e.name), crc = crc32(e.data);
      const head = new DataView(new ArrayBuffer(30));
      head.setUint32(0, 0x04034b50, true); head.setUint16(4, 20, true);
      head.setUint16(6, 0x800, true);  // UTF-8 names
      head.setUint16(10, dosTime, true); head.setUint16(12, dosDate, true);
      head.setUint32(14, crc, true); head.setUint32(18, e.data.length, true);
      head.setUint32(22, e.data.length, true); head.setUint16(26, name.length, true);
      const dir = new DataView(new ArrayBuffer(46));
      dir.setUint32(0, 0x02014b50, true); dir.setUint16(4, 20, true); dir.setUint16(6, 20, true);
      dir.setUint16(8, 0x800, true);
      dir.setUint16(12, dosTime, true); dir.setUint16(14, dosDate, true);
      dir.setUint32(16, crc, true); dir.setUint32(20, e.data.length, true);
      dir.setUint32(24, e.data.length, true); dir.setUint16(28, name.length, true);
      dir.setUint32(42, offset, true);
      parts.push(new Uint8Array(head.buffer), name, e.data);
      central.push(new Uint8Array(dir.buffer), name);
      offset += 30 + name.length + e.data.length;
    }
    const size = central.reduce((s, p) => s + p.length, 0);
    const tail = new DataView(new ArrayBuffer(22));
    tail.setUint32(0, 0x06054b50, true); tail.setUint16(8, entries.length, true);
    tail.setUint16(10, entries.length, true); tail.setUint32(12, size, true);
    tail.setUint32(16, offset, true);
    return new Blob([...parts, ...central, new Uint8Array(tail.buffer)], {type: 'application/zip'});
  }
  return {read, write, crc32};
})();
