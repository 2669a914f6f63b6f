// The page's sound output: plays the interleaved 16-bit stereo frames the
// engine's mixer sends, reports how many it has played, and on request keeps
// a copy of the first frames it received (for tests).
class TarvOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];      // Int16Array chunks
    this.at = 0;          // samples of queue[0] already played
    this.played = 0;      // frames played so far
    this.capture = null;  // Int16Array being filled, or null
    this.captured = 0;
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.frames) {
        this.queue.push(m.frames);
        if (this.capture && this.captured < this.capture.length) {
          const n = Math.min(m.frames.length, this.capture.length - this.captured);
          this.capture.set(m.frames.subarray(0, n), this.captured);
          this.captured += n;
          if (this.captured === this.capture.length) this.port.postMessage({captured: this.capture});
        }
      } else if (m.capture) {
        this.capture = new Int16Array(m.capture * 2);
      } else if (m.sendCapture && this.capture) {
        this.port.postMessage({captured: this.capture.slice(0, this.captured)});
      }
    };
  }
  process(inputs, outputs) {
    const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
    for (let i = 0; i < left.length; ++i) {
      if (!this.queue.length) { left[i] = right[i] = 0; continue; }
      const chunk = this.queue[0];
      left[i] = chunk[this.at] / 32768;
      right[i] = chunk[this.at + 1] / 32768;
      this.at += 2;
      ++this.played;
      if (this.at >= chunk.length) { this.queue.shift(); this.at = 0; }
    }
    if ((currentFrame / 128) % 8 === 0) this.port.postMessage({played: this.played});
    return true;
  }
}
registerProcessor('tarv-output', TarvOutput);
