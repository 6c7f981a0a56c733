// The page's side of the web backend: starts the program, draws its pictures
// into the canvas once per animation frame, and hands it the page's keys,
// pointer, wheel and files. With ?script=URL it runs that script as
// quenmara-headless does and reports through window.quenmaraOutput (the lines
// the program prints), window.quenmaraShots (each file written, by its path)
// and window.quenmaraDone.
//   index.html?script=URL&display=WxH&threads=N&object=URL
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const scriptUrl = params.get('script');
  const objectUrl = params.get('object');
  const filesFolder = '/files';
  const isolated = self.crossOriginIsolated === true;
  window.quenmaraThreads = isolated;

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const statusText = document.getElementById('status');
  const rateText = document.getElementById('rate');
  const box = document.getElementById('box');
  let image = null;
  let running = false;

  window.quenmaraOutput = [];
  window.quenmaraShots = {};
  window.quenmaraDone = false;
  window.quenmaraExitCode = null;
  window.quenmaraFirstFrameMs = null;
  window.quenmaraPicturesDrawn = 0;
  window.quenmaraPageFps = 0;

  function say(text) { statusText.textContent = text; }

  // emscripten's own warning when the page's thread waits on a lock at exit
  // (stdio's, as the program's last lines are flushed): not the program's words.
  const runtimeNotice = /^Blocking on the main thread is very dangerous/;

  function printed(line, error) {
    if (runtimeNotice.test(line)) {
      console.warn(line);
      return;
    }
    window.quenmaraOutput.push(line);
    (error ? console.warn : console.log)(line);
    if (line.startsWith('status: '))
      say(line.slice(8));
  }

  // ---- Keys: the program's virtual-key codes ----
  const namedKeys = {
    Backspace: 0x08, Tab: 0x09, Enter: 0x0D, NumpadEnter: 0x0D, Escape: 0x1B, Space: 0x20,
    PageUp: 0x21, PageDown: 0x22, End: 0x23, Home: 0x24, ArrowLeft: 0x25, ArrowUp: 0x26,
    ArrowRight: 0x27, ArrowDown: 0x28, Insert: 0x2D, Delete: 0x2E,
    ShiftLeft: 0x10, ShiftRight: 0x10, ControlLeft: 0x11, ControlRight: 0x11, AltLeft: 0x12, AltRight: 0x12,
    Pause: 0x13, CapsLock: 0x14, Numpad0: 0x60, NumpadMultiply: 0x6A, NumpadDivide: 0x6F,
    NumpadDecimal: 0x6E, NumpadAdd: 0x6B, Equal: 0x6B, NumpadSubtract: 0x6D, Minus: 0x6D,
    Semicolon: 0xBA, Comma: 0xBC, Period: 0xBE, Slash: 0xBF, Backquote: 0xC0,
    BracketLeft: 0xDB, Backslash: 0xDC, BracketRight: 0xDD, Quote: 0xDE,
  };

  // 0 for a key the program has no code for.
  function keyCode(e) {
    // Letters follow the keyboard layout, as on the desktop; the rest the key's place.
    if (e.key.length === 1 && /[a-z]/i.test(e.key))
      return e.key.toUpperCase().charCodeAt(0);
    if (e.key === '+')
      return 0x6B;
    let m = /^Key([A-Z])$/.exec(e.code);
    if (m)
      return m[1].charCodeAt(0);
    if ((m = /^Digit([0-9])$/.exec(e.code)))
      return m[1].charCodeAt(0);
    if ((m = /^F([1-9]|1[0-2])$/.exec(e.code)))
      return 0x70 + Number(m[1]) - 1;
    if ((m = /^Numpad([1-9])$/.exec(e.code)))
      return 0x60 + Number(m[1]);
    return namedKeys[e.code] || 0;
  }

  function boxOpen() { return box.style.display === 'flex'; }

  window.addEventListener('keydown', (e) => {
    if (!running || boxOpen())
      return;
    const key = keyCode(e);
    if (!key)
      return;
    e.preventDefault();  // F5, Ctrl+S and the rest are the program's
    Module._web_post_key(key, (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0));
    if ([...e.key].length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey)
      Module.ccall('web_post_text', null, ['string'], [e.key]);
  });

  // ---- Pointer and wheel, in canvas pixels however the canvas is shown ----
  function at(e) {
    const r = canvas.getBoundingClientRect();
    return [Math.floor((e.clientX - r.left) * canvas.width / r.width),
            Math.floor((e.clientY - r.top) * canvas.height / r.height)];
  }
  function pointer(type, e) {
    if (!running || boxOpen())
      return;
    const [x, y] = at(e);
    Module._web_post_pointer(type, x, y);
  }
  canvas.addEventListener('mousedown', (e) => {
    canvas.focus();
    if (e.button === 0 || e.button === 2)
      pointer(e.button === 0 ? 0 : 2, e);
    e.preventDefault();
  });
  canvas.addEventListener('mouseup', (e) => {
    if (e.button === 0 || e.button === 2)
      pointer(e.button === 0 ? 1 : 3, e);
  });
  canvas.addEventListener('mousemove', (e) => pointer(4, e));
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  canvas.addEventListener('wheel', (e) => {
    e.preventDefault();
    if (!running || boxOpen() || e.deltaY === 0)
      return;
    const [x, y] = at(e);
    Module._web_post_wheel(e.deltaY < 0 ? 1 : -1, x, y);
  }, { passive: false });

  // ---- Files: into the program's file system, then dropped on its window ----
  async function giveFile(file) {
    if (!running)
      return;
    const name = file.name.replace(/[\/\0]/g, '_') || 'object';
    const path = filesFolder + '/' + name;
    Module.FS.writeFile(path, new Uint8Array(await file.arrayBuffer()));
    Module.ccall('web_post_drop', null, ['string'], [path]);
  }
  document.getElementById('open').addEventListener('change', (e) => {
    if (e.target.files.length)
      giveFile(e.target.files[0]);
    e.target.value = '';
  });
  document.addEventListener('dragover', (e) => { e.preventDefault(); canvas.classList.add('dropping'); });
  document.addEventListener('dragleave', () => canvas.classList.remove('dropping'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    canvas.classList.remove('dropping');
    if (e.dataTransfer.files.length)
      giveFile(e.dataTransfer.files[0]);
  });

  // ---- The canvas: scaled down to fit the page, never up ----
  function fit() {
    const roomW = window.innerWidth, roomH = window.innerHeight - canvas.offsetTop;
    const scale = Math.min(1, roomW / canvas.width, roomH / canvas.height);
    canvas.style.width = Math.floor(canvas.width * scale) + 'px';
    canvas.style.height = Math.floor(canvas.height * scale) + 'px';
  }
  // Without a display size of its own the program fills the page, and follows
  // it as the browser window changes (once per animation frame at most).
  const followsPage = !scriptUrl && !params.get('display');
  function room() {
    return followsPage ? [window.innerWidth, Math.max(0, window.innerHeight - canvas.offsetTop)] : [0, 0];
  }
  let resized = false;
  window.addEventListener('resize', () => {
    fit();
    resized = followsPage;
  });

  let rateStart = performance.now(), rateCount = 0;
  function drawFrame(now) {
    if (resized && running) {
      resized = false;
      const [width, height] = room();
      Module._web_post_resize(width, height);
    }
    const pixels = image ? Module._web_take_picture() : 0;
    if (pixels) {
      const width = Module._web_picture_width(), height = Module._web_picture_height();
      if (width !== canvas.width || height !== canvas.height) {
        canvas.width = width;
        canvas.height = height;
        image = context.createImageData(width, height);
        fit();
      }
      try {
        image.data.set(new Uint8Array(Module.quenmaraMemory(), pixels, image.data.length));
      } finally {
        Module._web_picture_drawn();  // the program waits for the picture's lock
      }
      context.putImageData(image, 0, 0);
      ++window.quenmaraPicturesDrawn;
      ++rateCount;
      if (window.quenmaraFirstFrameMs === null) {
        window.quenmaraFirstFrameMs = performance.now();  // since the page was asked for
        console.log('page: first frame after ' + Math.round(window.quenmaraFirstFrameMs) + ' ms');
      }
    }
    if (now - rateStart >= 1000) {
      window.quenmaraPageFps = rateCount * 1000 / (now - rateStart);
      rateText.textContent = window.quenmaraPageFps.toFixed(1) + ' pictures/s';
      rateStart = now;
      rateCount = 0;
    }
    if (running)
      requestAnimationFrame(drawFrame);
  }

  // ---- What the backend calls ----
  const page = {
    openWindow(width, height, title) {
      canvas.width = width;
      canvas.height = height;
      image = context.createImageData(width, height);
      document.title = title;
      fit();
      canvas.focus();
    },
    closeWindow() {},
    room,
    fullscreen(on) {
      const request = on ? document.documentElement.requestFullscreen?.() : document.exitFullscreen?.();
      if (request)
        request.catch(() => {});
    },
    setTitle(title) { document.title = title; },
    messageBox(text, error, wait) {
      document.getElementById('boxText').textContent = text;
      box.classList.toggle('error', error);
      box.style.display = 'flex';
      const ok = document.getElementById('boxOk');
      ok.onclick = () => {
        box.style.display = 'none';
        canvas.focus();
        if (wait)
          Module._web_message_box_closed();
      };
      if (wait)
        ok.focus();
      else
        box.style.display = 'none';
    },
    fileWritten(path) {
      const bytes = Module.FS.readFile(path);
      if (scriptUrl) {
        window.quenmaraShots[path] = bytes;
        return;
      }
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([bytes]));
      link.download = path.slice(path.lastIndexOf('/') + 1);
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    },
  };

  // ---- Start-up ----
  async function fetchInto(url, path) {
    const response = await fetch(url);
    if (!response.ok)
      throw new Error(url + ': ' + response.status + ' ' + response.statusText);
    const folder = path.slice(0, path.lastIndexOf('/'));
    if (folder)
      Module.FS.mkdirTree(folder);
    Module.FS.writeFile(path, new Uint8Array(await response.arrayBuffer()));
  }

  // A path as the program resolves it from the files folder.
  function inFiles(path) {
    const parts = (path.startsWith('/') ? '' : filesFolder + '/') + path;
    const out = [];
    for (const part of parts.split('/')) {
      if (part === '..')
        out.pop();
      else if (part && part !== '.')
        out.push(part);
    }
    return '/' + out.join('/');
  }

  // The program's command line: the headless tool's, from the page's address.
  async function prepare() {
    const args = Module.arguments;
    const display = params.get('display') ||
      (scriptUrl ? '1024x768' : Math.max(640, window.innerWidth) + 'x' +
        Math.max(480, window.innerHeight - canvas.offsetTop - 30));
    args.push('--display', display);
    // The one-thread build has no threads to give.
    if (params.get('threads') && isolated)
      args.push('--threads', params.get('threads'));
    if (scriptUrl) {
      const script = new URL(scriptUrl, location.href);
      const response = await fetch(script);
      if (!response.ok)
        throw new Error('script ' + scriptUrl + ': ' + response.status);
      const text = await response.text();
      Module.FS.mkdirTree('/run');
      Module.FS.writeFile('/run/script.txt', text);
      args.push('--script', '/run/script.txt');
      // Each file the script chooses, fetched beside the script, at the path it names.
      for (const line of text.split('\n')) {
        const m = /^\s*choose\s+(.*?)\s*$/.exec(line);
        if (m && !/^[a-z]+:/i.test(m[1]))
          await fetchInto(new URL(m[1], script), inFiles(m[1])).catch(() => {});
      }
    }
    let object = scriptUrl ? '' : filesFolder + '/teapot.3ds';
    if (objectUrl) {
      const url = new URL(objectUrl, location.href);
      object = '/run/objects/' + (decodeURIComponent(url.pathname.split('/').pop()) || 'object');
      await fetchInto(url, object);
    }
    if (object)
      args.push('--', object);
  }

  window.Module = {
    arguments: [],
    quenmaraPage: page,
    print: (line) => printed(line, false),
    printErr: (line) => printed(line, true),
    preRun: [() => {
      Module.FS.chdir(filesFolder);
      Module.addRunDependency('quenmara-page');
      prepare().then(() => Module.removeRunDependency('quenmara-page'), (error) => {
        say(String(error));
        printed('page: ' + error, true);
        window.quenmaraDone = true;
      });
    }],
    onRuntimeInitialized: () => {
      running = true;
      say((scriptUrl ? 'Running ' + scriptUrl : 'Drop an object file here, or open one.') +
          (isolated ? '' : ' (one thread: the page is not cross-origin isolated)'));
      requestAnimationFrame(drawFrame);
    },
    onExit: (code) => {
      running = false;
      window.quenmaraExitCode = code;
      window.quenmaraDone = true;
      say('Quenmara has ended (status ' + code + '). Reload the page to start it again.');
    },
  };

  // Threads need a cross-origin isolated page (the server's COOP and COEP
  // headers, as tools/web sends them); elsewhere the one-thread build runs.
  const program = document.createElement('script');
  program.src = isolated ? 'quenmara.js' : 'single/quenmara.js';
  program.onerror = () => {
    say('Cannot load ' + program.src + (isolated ? '' : ': this page is not cross-origin isolated, and ' +
        'the one-thread build is missing'));
    printed('page: cannot load ' + program.src, true);
    window.quenmaraDone = true;
  };
  document.body.appendChild(program);
})();
