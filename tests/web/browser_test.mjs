// The page in a real browser: Debian's chromium, headless, driven through its
// DevTools protocol. Runs the golden-frame scenes (the heart, the tetrahedron
// and the teapot in every shading model, switched with key events) as a script
// in the page on one thread and on several, and in the one-thread build of a
// page served without the isolation headers, and compares every shot's pixels
// with quenmara-headless's for the same script; then the interactive page: the
// first frame, the frame rate, keys, downloads, files through the file input
// and dropped on the page.
//   node --experimental-websocket browser_test.mjs BUILD_WEB QUENMARA_HEADLESS SAMPLES
// Exits 0 when all pass, 1 on a failure, 77 when the browser cannot start.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const [webDir, headless, samples] = process.argv.slice(2).map((p) => path.resolve(p));
const here = path.dirname(new URL(import.meta.url).pathname);
const work = path.join(webDir, 'browser-test');
const threads = Math.max(2, Math.min(4, os.availableParallelism ? os.availableParallelism() : os.cpus().length));
let failures = 0;
let passes = 0;

function check(ok, what) {
  if (ok) {
    ++passes;
  } else {
    ++failures;
    console.log('browser-test: FAILED: ' + what);
  }
}

// ---- PNG: 8-bit RGB or RGBA, every filter ----
function decodePng(bytes) {
  const data = [];
  let width = 0, height = 0, channels = 0;
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[body[9]];
      if (body[8] !== 8 || !channels)
        throw new Error('unexpected PNG format');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? out[y * stride + i - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? out[(y - 1) * stride + i - channels] : 0;
      let p = line[i];
      if (filter === 1) p += a;
      else if (filter === 2) p += b;
      else if (filter === 3) p += (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + i] = p & 0xFF;
    }
  }
  return { width, height, channels, pixels: out };
}

// The picture's RGB below the title strip (where the frame rate changes).
const titleRows = 30;
function belowTitle(png) {
  const rows = [];
  for (let y = titleRows; y < png.height; ++y)
    for (let x = 0; x < png.width; ++x)
      for (let k = 0; k < 3; ++k)
        rows.push(png.pixels[(y * png.width + x) * png.channels + k]);
  return Buffer.from(rows);
}

// ---- DevTools protocol ----
class Session {
  constructor(url) {
    this.next = 1;
    this.waiting = new Map();
    this.listeners = [];
    this.socket = new WebSocket(url);
    this.socket.onmessage = (event) => {
      const message = JSON.parse(event.data);
      if (message.id && this.waiting.has(message.id)) {
        const { resolve, reject } = this.waiting.get(message.id);
        this.waiting.delete(message.id);
        if (message.error)
          reject(new Error(JSON.stringify(message.error)));
        else
          resolve(message.result);
      } else if (message.method) {
        for (const listener of this.listeners)
          listener(message);
      }
    };
    this.opened = new Promise((resolve, reject) => {
      this.socket.onopen = resolve;
      this.socket.onerror = reject;
    });
  }
  send(method, params = {}) {
    const id = this.next++;
    this.socket.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject }));
  }
  async evaluate(expression) {
    const r = await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails)
      throw new Error(expression + ': ' + JSON.stringify(r.exceptionDetails));
    return r.result.value;
  }
  close() { this.socket.close(); }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// While a page loads its elements may not be there yet, and an evaluation may
// meet the document that is going away: both count as not yet.
async function waitFor(page, expression, seconds) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    try {
      if (await page.evaluate(expression))
        return true;
    } catch (e) {
      // not yet
    }
    await sleep(100);
  }
  return false;
}

// plain: without the isolation headers, so that the page runs its one-thread build.
function startServer(plain) {
  const server = spawn('python3', [path.join(here, '../../src/platform/web/serve.py'),
                                   ...(plain ? ['--plain'] : []), webDir, '0'],
                       { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    server.stdout.once('data', (d) => resolve({ server, url: String(d).trim() }));
    server.once('exit', () => reject(new Error('the server did not start')));
  });
}

function startBrowser(profile) {
  // No calls home (a closed network refuses them by the dozen); the sandbox is
  // left off only for root, whom chromium refuses to sandbox.
  const flags = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-quic', '--remote-debugging-port=0',
    '--user-data-dir=' + profile, '--window-size=1600,1100'];
  if (process.getuid?.() === 0)
    flags.push('--no-sandbox');
  const browser = spawn('chromium', [...flags, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('no DevTools address within 30 s')), 30000);
    browser.stderr.on('data', (d) => {
      text += d;
      const m = /DevTools listening on (ws:\S+)/.exec(text);
      if (m) {
        clearTimeout(timer);
        resolve({ browser, address: m[1] });
      }
    });
    browser.once('error', (e) => { clearTimeout(timer); reject(e); });
    browser.once('exit', () => { clearTimeout(timer); reject(new Error('chromium ended: ' + text.slice(-500))); });
  });
}

async function openPage(address) {
  const port = new URL(address).port;
  const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const target = list.find((t) => t.type === 'page');
  const page = new Session(target.webSocketDebuggerUrl);
  await page.opened;
  await page.send('Runtime.enable');
  await page.send('Page.enable');
  return page;
}

// ---- The scenes ----
// Each object in all eighteen models, the model switched with SPACE after a
// shot; the heart and the tetrahedron from the "cur object" key, the teapot
// from the tea-set key.
function sceneScript() {
  const lines = ['frames 2', 'stats'];
  const object = (name, keys) => {
    for (const k of keys)
      lines.push('key ' + k);
    lines.push('frames 2', 'stats');
    for (let n = 0; n < 18; ++n)
      lines.push(`shot ${name}-${n}.png`, 'key SPACE', 'frames 2');
  };
  object('heart', ['F2']);
  object('tetrahedron', ['F2', 'SUBTRACT', 'SUBTRACT', 'SUBTRACT']);
  object('teapot', ['B']);
  lines.push('stats');
  return lines.join('\n') + '\n';
}

async function runScript(page, base, script, query) {
  const url = `${base}index.html?script=browser-test/${script}&${query}`;
  await page.send('Page.navigate', { url });
  // The address first: until the new page is there the old one answers.
  const done = await waitFor(page, `location.href === ${JSON.stringify(url)} && window.quenmaraDone === true`, 240);
  const result = await page.evaluate(
    '({ output: window.quenmaraOutput, exit: window.quenmaraExitCode, names: Object.keys(window.quenmaraShots), ' +
    'threads: window.quenmaraThreads })');
  // One shot at a time: a protocol message holds a few megabytes well.
  result.shots = {};
  for (const name of result.names)
    result.shots[name] = await page.evaluate(`(() => {
      const bytes = window.quenmaraShots[${JSON.stringify(name)}];
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000)
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(text);
    })()`);
  result.done = done;
  return result;
}

function runHeadless(script, args) {
  const r = spawnSync(headless, ['--script', script, ...args], { cwd: work, encoding: 'utf8' });
  return { status: r.status, output: (r.stdout || '').split('\n').filter((l) => l) };
}

async function scenes(page, base, plainBase) {
  fs.writeFileSync(path.join(work, 'scenes.txt'), sceneScript());
  const reference = runHeadless('scenes.txt', ['--display', '640x480', '--', 'tetrahedron.3ds']);
  check(reference.status === 0, 'quenmara-headless ran the scenes');
  const expected = new Map();
  for (const file of fs.readdirSync(work).filter((f) => f.endsWith('.png')))
    expected.set(file, belowTitle(decodePng(fs.readFileSync(path.join(work, file)))));
  check(expected.size === 54, `54 reference shots (${expected.size})`);
  const stats = (lines) => lines.filter((l) => l.startsWith('frame '));
  const runs = [[base, 1, '1 thread'], [base, threads, `${threads} threads`], [plainBase, 1, 'the one-thread build']];
  for (const [where, n, label] of runs) {
    const started = Date.now();
    const run = await runScript(page, where, 'scenes.txt', `display=640x480&threads=${n}&object=browser-test/tetrahedron.3ds`);
    console.log(`browser-test: scenes on ${label} in ${((Date.now() - started) / 1000).toFixed(1)} s`);
    check(run.threads === (where === base), `${label}: the page is ${where === base ? '' : 'not '}cross-origin isolated`);
    check(run.done && run.exit === 0, `the scenes ended with status 0 on ${label} (${run.exit})`);
    // Everything the page's program printed is what quenmara-headless printed.
    check(JSON.stringify(run.output) === JSON.stringify(reference.output), `the output on ${label} is quenmara-headless's`);
    check(JSON.stringify(stats(run.output)) === JSON.stringify(stats(reference.output)),
          `the stats lines on ${label} are quenmara-headless's`);
    let same = 0;
    for (const [name, pixels] of expected) {
      const shot = run.shots[name];
      const ok = shot && belowTitle(decodePng(Buffer.from(shot, 'base64'))).equals(pixels);
      if (ok)
        ++same;
      else
        check(false, `${name} on ${label} has quenmara-headless's pixels`);
    }
    check(same === expected.size, `every shot on ${label} has quenmara-headless's pixels (${same})`);
  }
}

// The teapot in model 15 on a 1520 x 980 canvas: the page's frame time and the
// headless tool's, on the same number of threads.
async function timing(page, base) {
  // The first few hundred frames also let the browser finish optimising the module.
  const script = 'key B\nframes 20\n' + 'key SPACE\n'.repeat(16) + 'frames 400\ntime 300\nstats\n';
  fs.writeFileSync(path.join(work, 'timing.txt'), script);
  const args = ['--display', '1520x950', '--threads', String(threads), '--', 'tetrahedron.3ds'];
  const native = runHeadless('timing.txt', args).output.find((l) => l.startsWith('time:'));
  const run = await runScript(page, base, 'timing.txt', `display=1520x950&threads=${threads}&object=browser-test/tetrahedron.3ds`);
  const web = (run.output || []).find((l) => l.startsWith('time:'));
  console.log(`browser-test: teapot model 15, 1520 x 980, ${threads} threads: page ${web}; native ${native}`);
  check(Boolean(web && native), 'both runs timed');
}

async function interactive(page, base, downloads, label) {
  fs.mkdirSync(downloads, { recursive: true });
  await page.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads }).catch(() =>
    page.send('Page.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads }));
  const url = `${base}index.html?display=1024x768`;
  await page.send('Page.navigate', { url });
  check(await waitFor(page, `location.href === ${JSON.stringify(url)} && typeof window.quenmaraFirstFrameMs === 'number'`, 30), `${label}: the first frame is drawn`);
  const first = await page.evaluate('window.quenmaraFirstFrameMs');
  console.log(`browser-test: ${label}: page load to first frame ${Math.round(first)} ms`);
  await sleep(2500);
  const fps = await page.evaluate('window.quenmaraPageFps');
  console.log(`browser-test: ${label}: ${fps.toFixed(1)} pictures/s shown`);
  check(fps > 0 && /pictures\/s/.test(await page.evaluate("document.getElementById('rate').textContent")), `${label}: the frame rate is reported`);
  check((await page.evaluate('document.title')).endsWith('teapot.3ds'), `${label}: the title names the object`);

  const key = async (code, key, vk) => {
    for (const type of ['keyDown', 'keyUp'])
      await page.send('Input.dispatchKeyEvent', { type, code, key, windowsVirtualKeyCode: vk,
                                                        text: type === 'keyDown' && key.length === 1 ? key : undefined });
  };
  for (let n = 0; n < 18; ++n)
    await key('Space', ' ', 32);
  await key('KeyP', 'p', 80);
  check(await waitFor(page, `window.quenmaraOutput.some((l) => l.startsWith('status: Saved quenmara-0001.png'))`, 10), `${label}: P saves a screenshot`);
  const shot = path.join(downloads, 'quenmara-0001.png');
  const end = Date.now() + 10000;
  while (!fs.existsSync(shot) && Date.now() < end)
    await sleep(100);
  check(fs.existsSync(shot) && decodePng(fs.readFileSync(shot)).width === 1024, `${label}: the screenshot is downloaded`);

  // Save As: the proposed name (the object's own), Enter, and Y to replace the
  // sample of that name in the program's folder; the browser downloads it.
  await key('KeyS', 's', 83);
  await sleep(300);
  await key('Enter', 'Enter', 13);
  await sleep(300);
  await key('KeyY', 'y', 89);
  const saved = path.join(downloads, 'teapot.3ds');
  const savedBy = Date.now() + 10000;
  while (!(fs.existsSync(saved) && fs.statSync(saved).size > 0) && Date.now() < savedBy)
    await sleep(100);
  check(fs.existsSync(saved) && fs.readFileSync(saved).readUInt16LE(0) === 0x4D4D, `${label}: Save As downloads the 3DS file`);

  const document = await page.send('DOM.getDocument');
  const input = await page.send('DOM.querySelector', { nodeId: document.root.nodeId, selector: '#open' });
  await page.send('DOM.setFileInputFiles', { nodeId: input.nodeId, files: [path.join(samples, 'heart.asc')] });
  check(await waitFor(page, `document.title.endsWith('heart.asc')`, 10), `${label}: a file opened through the input is shown`);

  // Without a display size the program fills the page and follows its size.
  const roomy = `${base}index.html`;
  await page.send('Emulation.setDeviceMetricsOverride', { width: 1300, height: 900, deviceScaleFactor: 1, mobile: false });
  await page.send('Page.navigate', { url: roomy });
  check(await waitFor(page, `location.href === ${JSON.stringify(roomy)} && document.getElementById('screen')?.width === 1300`, 30),
        `${label}: the picture fills the page`);
  await page.send('Emulation.setDeviceMetricsOverride', { width: 1100, height: 800, deviceScaleFactor: 1, mobile: false });
  check(await waitFor(page, `document.getElementById('screen')?.width === 1100`, 10), `${label}: the picture follows the page's size`);
  await page.send('Emulation.clearDeviceMetricsOverride');

  // A file dropped on the page opens as well.
  const data = { items: [], files: [path.join(samples, 'tetrahedron.asc')], dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop'])
    await page.send('Input.dispatchDragEvent', { type, x: 200, y: 200, data });
  check(await waitFor(page, `document.title.endsWith('tetrahedron.asc')`, 10), `${label}: a file dropped on the page is shown`);
}

async function main() {
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  fs.copyFileSync(path.join(samples, 'tetrahedron.3ds'), path.join(work, 'tetrahedron.3ds'));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmara-chromium-'));
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmara-downloads-'));
  const { server, url } = await startServer(false);
  const plain = await startServer(true);
  let browser, address;
  try {
    let started;
    try {
      started = await startBrowser(profile);
    } catch (e) {
      console.log('browser-test: SKIPPED: the browser cannot start: ' + e.message);
      return 77;
    }
    browser = started.browser;
    address = started.address;
    const page = await openPage(started.address);
    await scenes(page, url, plain.url);
    await timing(page, url);
    await interactive(page, url, path.join(downloads, 'threads'), 'with threads');
    await interactive(page, plain.url, path.join(downloads, 'single'), 'one thread');
    page.close();
  } finally {
    // Closed through the protocol, so that it ends with all its processes.
    if (browser && browser.exitCode === null) {
      const ended = new Promise((resolve) => browser.once('exit', resolve));
      try {
        const control = new Session(address);
        await control.opened;
        control.send('Browser.close').catch(() => {});
      } catch (e) {
        browser.kill();
      }
      if (await Promise.race([ended.then(() => true), sleep(10000).then(() => false)]) === false)
        browser.kill('SIGKILL');
    }
    server.kill();
    plain.server.kill();
    for (const folder of [profile, downloads]) {
      try {
        fs.rmSync(folder, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
      } catch (e) {
        console.log('browser-test: left ' + folder + ': ' + e.message);
      }
    }
  }
  console.log(`browser-test: ${passes} passed, ${failures} failed`);
  return failures ? 1 : 0;
}

main().then((code) => process.exit(code), (e) => {
  console.log('browser-test: FAILED: ' + (e.stack || e));
  process.exit(1);
});
