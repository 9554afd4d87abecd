// Test recordings made on this machine with GStreamer's test sources (no media file from
// elsewhere), cached in the temporary directory, and served with range requests.
import { spawn } from 'node:child_process';
import { createReadStream, existsSync, mkdirSync, renameSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const RECORDING_SECONDS = 300;
const FPS = 5;
const AUDIO_BUFFER = 4800; // 0.1 s at 48 kHz

const frames = RECORDING_SECONDS * FPS;
const audioBuffers = RECORDING_SECONDS * 10;

/** The gst-launch arguments of a WebM recording: `encoder` video (vp8enc, vp9enc) and Opus audio. */
const webm = (encoder, pattern, freq) => (out) => [
  'webmmux', 'name=mux', '!', 'filesink', `location=${out}`,
  'videotestsrc', `num-buffers=${frames}`, `pattern=${pattern}`, '!', `video/x-raw,width=320,height=180,framerate=${FPS}/1`, '!', 'videoconvert', '!',
  encoder, 'deadline=1', 'cpu-used=8', 'target-bitrate=60000', 'keyframe-max-dist=25', '!', 'queue', '!', 'mux.',
  'audiotestsrc', `num-buffers=${audioBuffers}`, `samplesperbuffer=${AUDIO_BUFFER}`, `freq=${freq}`, 'volume=0.2', '!', 'audio/x-raw,rate=48000', '!', 'audioconvert', '!',
  'opusenc', 'bitrate=12000', '!', 'queue', '!', 'mux.',
];

/** Each recording: its file name, content type and the gst-launch arguments that write it to {out}. */
export const RECORDINGS = {
  'call.webm': { type: 'video/webm', args: webm('vp8enc', 'smpte', 330) },
  'call-vp9.webm': { type: 'video/webm', args: webm('vp9enc', 'circular', 440) },
  'call.mp4': {
    type: 'video/mp4',
    args: (out) => [
      'mp4mux', 'name=mux', 'faststart=true', '!', 'filesink', `location=${out}`,
      'videotestsrc', `num-buffers=${frames}`, 'pattern=ball', '!', `video/x-raw,width=320,height=176,framerate=${FPS}/1,format=I420`, '!',
      'openh264enc', 'bitrate=60000', 'gop-size=25', '!', 'h264parse', '!', 'queue', '!', 'mux.',
      'audiotestsrc', `num-buffers=${audioBuffers}`, `samplesperbuffer=${AUDIO_BUFFER}`, '!', 'audio/x-raw,rate=48000', '!', 'audioconvert', '!',
      'avenc_aac', 'bitrate=32000', '!', 'aacparse', '!', 'queue', '!', 'mux.',
    ],
  },
};

const DIR = join(tmpdir(), 'vantiro-service-media-v1');
const pending = new Map();

function run(args) {
  return new Promise((resolve, reject) => {
    const child = spawn('gst-launch-1.0', ['-q', ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
    let errors = '';
    child.stderr.on('data', (d) => (errors += d));
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`gst-launch-1.0 exited with ${code}: ${errors.trim().slice(0, 300)}`))));
  });
}

/** The path of a generated recording, made on first use (one generation per process and file). */
export function recordingFile(name) {
  const spec = RECORDINGS[name];
  if (!spec) return Promise.resolve(null);
  if (!pending.has(name)) {
    const target = join(DIR, name);
    const job = (async () => {
      if (existsSync(target) && statSync(target).size > 0) return target;
      mkdirSync(DIR, { recursive: true });
      const partial = join(DIR, `.${process.pid}.${Date.now()}.${name}`);
      try {
        await run(spec.args(partial));
        renameSync(partial, target);
      } finally {
        rmSync(partial, { force: true });
      }
      return target;
    })();
    job.catch(() => pending.delete(name));
    pending.set(name, job);
  }
  return pending.get(name);
}

/** Starts making every recording in the background. */
export function prepareRecordings() {
  for (const name of Object.keys(RECORDINGS)) recordingFile(name).catch((e) => console.error(`[service] recording ${name}: ${e.message}`));
}

/** Answers GET/HEAD for a file with a single byte range when asked ("Range: bytes=a-b"). */
export function sendFileRange(req, res, path, type, { download = false } = {}) {
  const size = statSync(path).size;
  const headers = { 'Content-Type': type, 'Accept-Ranges': 'bytes', 'Cache-Control': 'no-store' };
  if (download) headers['Content-Disposition'] = `attachment; filename="${path.split('/').pop()}"`;
  const range = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range ?? '');
  let start = 0;
  let end = size - 1;
  let status = 200;
  if (req.headers.range) {
    if (!range || (range[1] === '' && range[2] === '')) {
      res.writeHead(416, { 'Content-Range': `bytes */${size}` });
      return res.end();
    }
    if (range[1] === '') start = Math.max(0, size - Number(range[2]));
    else {
      start = Number(range[1]);
      if (range[2] !== '') end = Math.min(size - 1, Number(range[2]));
    }
    if (start >= size || start > end) {
      res.writeHead(416, { 'Content-Range': `bytes */${size}` });
      return res.end();
    }
    status = 206;
    headers['Content-Range'] = `bytes ${start}-${end}/${size}`;
  }
  headers['Content-Length'] = end - start + 1;
  res.writeHead(status, headers);
  if (req.method === 'HEAD') return res.end();
  createReadStream(path, { start, end }).pipe(res);
}
