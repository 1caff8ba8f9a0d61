// The live page with many devices in chromium: the first full render, one change applied, and
// the event stream's bytes per second. Run by bench/live_page_bench.sh.
'use strict';

const { spawn } = require('child_process');
const path = require('path');
const readline = require('readline');

const puppeteer = require(path.resolve(process.env.LANSPOTTER_BROWSER_DRIVER, 'node_modules',
  'puppeteer-core'));
const [server, devices, changing, roundMs, seconds] = process.argv.slice(2);
const port = 15194;
const base = `http://127.0.0.1:${port}`;

function lines(child) {
  const queue = [];
  const waiting = [];
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const next = waiting.shift();
    if (next) {
      next(line);
    } else {
      queue.push(line);
    }
  });
  return () => (queue.length > 0 ? Promise.resolve(queue.shift())
    : new Promise((resolve) => waiting.push(resolve)));
}

async function main() {
  const child = spawn(server, [String(port), devices, changing, roundMs],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const nextLine = lines(child);
  if ((await nextLine()) !== 'ready') {
    throw new Error('the server did not start');
  }
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  // Times every handler of the page's event stream, and the frame after it.
  await page.evaluateOnNewDocument(() => {
    window.timings = { snapshot: [], change: [] };
    const add = EventSource.prototype.addEventListener;
    EventSource.prototype.addEventListener = function (type, listener, options) {
      if (type !== 'snapshot' && type !== 'change') {
        return add.call(this, type, listener, options);
      }
      return add.call(this, type, (event) => {
        const start = performance.now();
        listener(event);
        const handled = performance.now();
        requestAnimationFrame(() => setTimeout(() => {
          window.timings[type].push({
            at: start, handler: handled - start, frame: performance.now() - start,
            bytes: event.data.length, renamed: event.data.includes('"renamed"'),
          });
        }, 0));
      }, options);
    };
  });
  await page.goto(`${base}/`);
  // The table holds the rows on screen; its row count tells that every device is in.
  await page.waitForFunction((n) =>
    document.getElementById('devices').getAttribute('aria-rowcount') === String(n + 1) &&
    window.timings.snapshot.length > 0, { timeout: 60000 }, Number(devices));
  const snapshot = await page.evaluate(() => window.timings.snapshot[0]);
  console.log(`devices: ${devices}`);
  console.log(`first full render: ${Math.round(snapshot.at + snapshot.frame)} ms from navigation` +
    ` (snapshot ${(snapshot.bytes / 1e6).toFixed(2)} MB; its handler ${Math.round(snapshot.handler)} ms,` +
    ` to the next frame ${Math.round(snapshot.frame)} ms)`);

  // One rename, in a batch of its own.
  await page.click('th[data-key="Hostname"] button');
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const before = await page.evaluate(() => window.timings.change.length);
  // The device in the middle, addressed as live_page_server addresses it.
  const middle = Math.floor(Number(devices) / 2);
  const address = `10.1.${Math.floor(middle / 250)}.${middle % 250 + 1}`;
  child.stdin.write(`rename ${middle}\n`);
  await nextLine();
  await page.waitForFunction((n) => window.timings.change.slice(n).some((t) => t.renamed),
    { timeout: 10000 }, before);
  const changes = await page.evaluate((n) => window.timings.change.slice(n), before);
  const renamed = changes.find((t) => t.renamed);
  // Sorted by host name, "renamed" comes first ("rx-…" for the others): a row on screen.
  await page.waitForFunction((ip) => {
    const row = document.querySelector(`tr[data-ip="${ip}"]`);
    return row !== null && row.cells[3].textContent === 'renamed';
  }, { timeout: 10000 }, address);
  console.log(`one change applied (table sorted by host name): handler ` +
    `${renamed.handler.toFixed(1)} ms, to the next frame ${renamed.frame.toFixed(1)} ms`);

  // The event stream's bytes, beyond the snapshot, as one more page receives them.
  const response = await fetch(`${base}/events`);
  const reader = response.body.getReader();
  // Counted from the end of the snapshot, which may come in several reads.
  const decoder = new TextDecoder();
  let head = '';
  let total = -1;
  const end = Date.now() + Number(seconds) * 1000;
  while (Date.now() < end) {
    const { value, done } = await Promise.race([reader.read(),
      new Promise((resolve) => setTimeout(() => resolve({ value: null, done: false }),
        end - Date.now()))]);
    if (done) {
      break;
    }
    if (!value) {
      continue;
    }
    if (total >= 0) {
      total += value.length;
      continue;
    }
    head += decoder.decode(value, { stream: true });
    const snapshotEnd = head.indexOf('\n\n', head.indexOf('event: snapshot'));
    if (snapshotEnd >= 0) {
      total = Buffer.byteLength(head.slice(snapshotEnd + 2));
    }
  }
  reader.cancel();
  const roundTimings = await page.evaluate(() => window.timings.change.slice(-3));

  console.log(`events: ${(total / Number(seconds) / 1024).toFixed(1)} KiB/s ` +
    `with ${changing} of ${devices} devices changing every ${roundMs} ms ` +
    `(measured over ${seconds} s)`);
  console.log(`a round's change event applied: handler ${roundTimings.map((t) =>
    t.handler.toFixed(1)).join(', ')} ms; ${roundTimings.map((t) =>
    (t.bytes / 1024).toFixed(1)).join(', ')} KiB`);
  // A request while 100 pages hold their streams open, against one while none do.
  async function requestTimes() {
    const times = [];
    for (let i = 0; i < 20; i++) {
      const start = performance.now();
      await (await fetch(`${base}/api/devices/10.1.0.1`)).text();
      times.push(performance.now() - start);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    times.sort((a, b) => a - b);
    return `median ${times[10].toFixed(1)} ms, slowest ${times[19].toFixed(1)} ms`;
  }
  await page.close();
  const quiet = await requestTimes();
  const pages = [];
  for (let i = 0; i < 100; i++) {
    const controller = new AbortController();
    const response = await fetch(`${base}/events`, { signal: controller.signal });
    const reader = response.body.getReader();
    (async () => {
      try {
        for (;;) {
          if ((await reader.read()).done) {
            break;
          }
        }
      } catch (e) {
        // Aborted.
      }
    })();
    pages.push(controller);
  }
  const busy = await requestTimes();
  for (const controller of pages) {
    controller.abort();
  }
  console.log(`a request with no page open: ${quiet}; with 100 pages open: ${busy}`);
  await browser.close();
  child.stdin.end();
  await new Promise((resolve) => child.on('exit', resolve));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
