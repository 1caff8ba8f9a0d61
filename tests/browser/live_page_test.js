// The cases of the live page in chromium, run one after the other on one browser against a real
// agent; the devices are simulated in the namespace LANSPOTTER_DEV_NETNS (run_browser_tests.sh).
'use strict';

const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const puppeteer = require(path.resolve(process.env.LANSPOTTER_BROWSER_DRIVER, 'node_modules',
  'puppeteer-core'));

const scan = process.env.LANSPOTTER_SCAN;
const devsim = process.env.LANSPOTTER_DEVSIM;
const devNetns = process.env.LANSPOTTER_DEV_NETNS;
const screenshots = process.env.LANSPOTTER_SCREENSHOT_DIR;
// "silence": only the cases that wait for the registry to mark a device silent (half a minute);
// every other case otherwise.
const group = process.env.LANSPOTTER_BROWSER_CASES || 'main';
const port = 15193;
const base = `http://127.0.0.1:${port}`;
const wait = { timeout: 8000 };

const HOSTILE_TYPE = '<b>RX</b>';
const HOSTILE_NAME = '<img src=x onerror=alert(1)>';
const HOSTILE_VERSION = '</script><script>alert(2)</script>';
const REPLIES = [
  '10.77.9.2', 'RX-300,rx-roof,x,1.2.10,AA:BB:CC:00:00:02,3d 04:05,48.3',
  '10.77.9.3', `${HOSTILE_TYPE},${HOSTILE_NAME},x,${HOSTILE_VERSION},,,`,
  '10.77.9.4', 'RX-310,rx-cellar,x,1.10.2,AA:BB:CC:00:00:04,1d 00:00,41',
  '10.77.9.10', 'TX-5,tx-gate,x,1.9,,,',
];
const ANSWERING = ['10.77.9.2', '10.77.9.3', '10.77.9.4', '10.77.9.10'];

const children = [];

function start(argv, netns) {
  const command = netns ? ['ip', ['netns', 'exec', netns, ...argv]] : [argv[0], argv.slice(1)];
  const child = spawn(command[0], command[1], { stdio: ['ignore', 'ignore', 'pipe'] });
  child.errors = '';
  child.stderr.on('data', (chunk) => { child.errors += chunk; });
  child.exited = new Promise((resolve) => child.on('exit', resolve));
  children.push(child);
  return child;
}

function startAgent(...more) {
  return start([scan, '--watch', '--interfaces', '/nonexistent/interfaces', '--metrics',
    String(port), ...more]);
}

function sql(file, statement) {
  // A query before the agent made its tables fails and is asked again: its complaint stays in
  // the error, not on the test's output.
  return execFileSync('sqlite3', ['-cmd', '.timeout 2000', file, statement],
    { stdio: ['ignore', 'pipe', 'pipe'] }).toString().trim();
}

async function stop(child) {
  child.kill('SIGTERM');
  await child.exited;
}

// A reply sent unasked from `from`, as a device that answers again with new texts.
function sendFrom(from, text) {
  execFileSync('ip', ['netns', 'exec', devNetns, devsim, 'send', '--from', from, '--to',
    `10.77.9.1:15192`, text]);
}

async function until(what, condition, limitMs = 8000) {
  const end = Date.now() + limitMs;
  for (;;) {
    try {
      if (await condition()) {
        return;
      }
    } catch (e) {
      // Not there yet.
    }
    if (Date.now() > end) {
      throw new Error(`timed out waiting for ${what}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

function rowAddresses(page) {
  return page.$$eval('#devices tbody tr[data-ip]', (rows) => rows.map((row) => row.dataset.ip));
}

function shownAddresses(page) {
  return page.$$eval('#devices tbody tr[data-ip]', (rows) =>
    rows.filter((row) => !row.hidden).map((row) => row.dataset.ip));
}

async function main() {
  const results = [];
  const devices = start([devsim, 'answer', '--duration', '120', ...REPLIES], devNetns);
  let agent = startAgent();
  await until('the agent', async () => (await fetch(`${base}/api/devices`)).ok);

  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
  const page = await browser.newPage();
  const dialogs = [];
  const consoleErrors = [];
  page.on('dialog', async (dialog) => {
    dialogs.push(dialog.message());
    await dialog.dismiss();
  });
  page.on('console', (message) => {
    if (message.type() === 'error') {
      consoleErrors.push(message.text());
    }
  });
  page.on('pageerror', (error) => consoleErrors.push(String(error)));
  // Every refusal by the Content-Security-Policy, counted in the page.
  await page.evaluateOnNewDocument(() => {
    window.cspViolations = [];
    document.addEventListener('securitypolicyviolation', (event) => {
      window.cspViolations.push(event.violatedDirective + ' ' + event.blockedURI);
    });
  });

  async function test(name, body, of = 'main') {
    if (of !== group) {
      return;
    }
    const started = Date.now();
    try {
      await body();
      results.push(`ok - ${name} (${Date.now() - started} ms)`);
    } catch (error) {
      results.push(`not ok - ${name}: ${error.message}`);
    }
    console.log(results[results.length - 1]);
  }

  await test('the answering devices appear as rows with their state', async () => {
    const response = await page.goto(`${base}/`);
    const policy = response.headers()['content-security-policy'];
    if (policy !== "default-src 'self'") {
      throw new Error(`Content-Security-Policy is ${policy}`);
    }
    await until('four rows', async () => (await rowAddresses(page)).length === 4);
    const states = await page.$$eval('#devices tbody tr[data-ip]', (rows) =>
      rows.map((row) => row.dataset.state));
    if (!states.every((state) => state === 'up')) {
      throw new Error(`states ${states}`);
    }
    const link = await page.$eval('tr[data-ip="10.77.9.2"] td:nth-child(3) a', (a) => a.href);
    if (link !== 'http://10.77.9.2/') {
      throw new Error(`device link ${link}`);
    }
    const counts = await page.$eval('#counts', (p) => p.textContent);
    if (!counts.startsWith('4 devices: 4 answering')) {
      throw new Error(`counts "${counts}"`);
    }
    if (screenshots) {
      await page.setViewport({ width: 1280, height: 330 });
      await page.screenshot({ path: path.join(screenshots, 'live-page.png') });
      await page.setViewport({ width: 360, height: 640, deviceScaleFactor: 2 });
      await page.screenshot({ path: path.join(screenshots, 'live-page-phone.png') });
      await page.setViewport({ width: 800, height: 600 });
    }
  });

  await test('hostile device texts show as text and run nothing', async () => {
    const row = 'tr[data-ip="10.77.9.3"]';
    const texts = await page.$eval(row, (tr) => Array.from(tr.cells).map((c) => c.textContent));
    for (const [index, expected] of [[1, HOSTILE_TYPE], [3, HOSTILE_NAME], [4, HOSTILE_VERSION]]) {
      if (texts[index] !== expected) {
        throw new Error(`cell ${index} is "${texts[index]}"`);
      }
    }
    const elements = await page.$$eval('#devices tbody img, #devices tbody script, #devices tbody b',
      (found) => found.length);
    const violations = await page.evaluate(() => window.cspViolations);
    if (elements !== 0 || dialogs.length !== 0 || violations.length !== 0 ||
        consoleErrors.length !== 0) {
      throw new Error(`elements ${elements}, dialogs ${dialogs}, CSP ${violations}, ` +
        `console ${consoleErrors}`);
    }
  });

  await test('a change applies live, without a reload', async () => {
    await page.evaluate(() => { window.sameDocument = true; });
    // Not just before a round: the device's answer to it would undo the new name within the
    // page's one-second batch.
    const round = (await (await fetch(`${base}/api/devices/10.77.9.2`)).json()).LastSeen;
    const phase = (Date.now() / 1000 - round) % 10;
    if (phase > 8) {
      await new Promise((resolve) => setTimeout(resolve, (11 - phase) * 1000));
    }
    sendFrom('10.77.9.6', 'RX-300,rx-new,x,2.0,,,');
    sendFrom('10.77.9.2', 'RX-300,rx-roof-b,x,1.2.10,AA:BB:CC:00:00:02,3d 04:06,48.5');
    await until('the new device and the new name', async () => page.evaluate(() => {
      const added = document.querySelector('tr[data-ip="10.77.9.6"]');
      const renamed = document.querySelector('tr[data-ip="10.77.9.2"]');
      return added !== null && added.dataset.state === 'up' &&
        renamed.cells[3].textContent === 'rx-roof-b' && renamed.cells[7].textContent === '48.5';
    }));
    if (!(await page.evaluate(() => window.sameDocument))) {
      throw new Error('the page was reloaded');
    }
    const counts = await page.$eval('#counts', (p) => p.textContent);
    if (!counts.startsWith('5 devices: 5 answering')) {
      throw new Error(`counts "${counts}"`);
    }
  });

  await test('the filter box and typed sorting by a header click', async () => {
    await page.type('#filter', 'CELLAR');
    await until('the filtered rows', async () =>
      JSON.stringify(await shownAddresses(page)) === '["10.77.9.4"]');
    const counts = await page.$eval('#counts', (p) => p.textContent);
    if (!counts.endsWith('(1 shown)')) {
      throw new Error(`counts "${counts}"`);
    }
    await page.click('#filter', { clickCount: 3 });
    await page.keyboard.press('Backspace');
    await until('every row again', async () => (await shownAddresses(page)).length === 5);

    const byAddress = ['10.77.9.2', '10.77.9.3', '10.77.9.4', '10.77.9.6', '10.77.9.10'];
    await page.click('th[data-key="IPAddress"] button');
    let order = await rowAddresses(page);
    if (JSON.stringify(order) !== JSON.stringify(byAddress)) {
      throw new Error(`by address ${order}`);
    }
    await page.click('th[data-key="IPAddress"] button');
    order = await rowAddresses(page);
    if (JSON.stringify(order) !== JSON.stringify([...byAddress].reverse())) {
      throw new Error(`by address, descending ${order}`);
    }
    // Versions as numbers: 1.2.10 < 1.9 < 1.10.2 < 2.0, a text without digits last.
    await page.click('th[data-key="SoftwareVersion"] button');
    order = await rowAddresses(page);
    const byVersion = ['10.77.9.2', '10.77.9.10', '10.77.9.4', '10.77.9.6', '10.77.9.3'];
    if (JSON.stringify(order) !== JSON.stringify(byVersion)) {
      throw new Error(`by version ${order}`);
    }
    const sorted = await page.$eval('th[data-key="SoftwareVersion"]',
      (th) => th.getAttribute('aria-sort'));
    if (sorted !== 'ascending') {
      throw new Error(`aria-sort ${sorted}`);
    }
  });

  await test('a window too low for the table holds only the rows on screen', async () => {
    // A window a few rows tall, the table sorted by address: the body holds the rows on screen
    // and half a window more on either side, the spacer rows stand for the others, as tall as
    // the rows they stand for.
    const low = await browser.newPage();
    await low.setViewport({ width: 1280, height: 100 });
    await low.goto(`${base}/`);
    await until('the row count', async () =>
      (await low.$eval('#devices', (t) => t.getAttribute('aria-rowcount'))) === '6');
    await low.click('th[data-key="IPAddress"] button');
    const seen = () => low.evaluate(() => {
      const rows = Array.from(document.querySelectorAll('#devices tbody tr[data-ip]'));
      return {
        rows: rows.map((row) => [row.dataset.ip, row.getAttribute('aria-rowindex'),
          row.dataset.state]),
        height: rows.reduce((sum, row) => sum + row.offsetHeight, 0) / rows.length,
        spacers: Array.from(document.querySelectorAll('#devices tr.spacer')).map((row) =>
          (row.hidden ? 0 : row.offsetHeight)),
      };
    });
    // Below the page's head, the table's first rows in the window's lower part.
    const head = await seen();
    const left = 5 - head.rows.length;
    if (head.rows.length === 0 || Math.abs(head.spacers[1] - left * head.height) > left) {
      throw new Error(`below the head ${JSON.stringify(head)}`);
    }
    await low.setViewport({ width: 1280, height: 40 });
    await low.evaluate(() => window.scrollTo(0, window.scrollY +
      document.querySelector('#devices tbody').getBoundingClientRect().top));
    // The rows are rebuilt on the scroll's event, after this call returns.
    await until('the first row', async () => {
      const rows = (await seen()).rows;
      return rows.length > 0 && rows[0][0] === '10.77.9.2';
    });
    const top = await seen();
    await low.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await until('the last row', async () => {
      const rows = (await seen()).rows;
      return rows.length > 0 && rows[rows.length - 1][0] === '10.77.9.10';
    });
    const end = await seen();
    await low.close();
    const all = ['10.77.9.2', '10.77.9.3', '10.77.9.4', '10.77.9.6', '10.77.9.10'];
    const fits = (rows) => rows.every(([ip, index, state]) =>
      index === String(all.indexOf(ip) + 2) && state === 'up');
    if (top.rows.length === 0 || top.rows.length >= 5 || top.rows[0][0] !== all[0] ||
        top.spacers[0] !== 0 || top.spacers[1] === 0 || end.rows.length >= 5 ||
        end.spacers[0] === 0 || end.spacers[1] !== 0 || !fits(top.rows) || !fits(end.rows)) {
      throw new Error(`at the top ${JSON.stringify(top)}, at the end ${JSON.stringify(end)}`);
    }
  });

  await test('?state=silent shows only silent devices, in large type', async () => {
    const wall = await browser.newPage();
    await wall.goto(`${base}/?state=silent`);
    await until('the counts', async () =>
      (await wall.$eval('#counts', (p) => p.textContent)).startsWith('5 devices'));
    const shown = await shownAddresses(wall);
    const isWall = await wall.evaluate(() => document.body.classList.contains('wall'));
    const size = await wall.evaluate(() => parseFloat(getComputedStyle(document.body).fontSize));
    await wall.close();
    if (shown.length !== 0 || !isWall || size < 24) {
      throw new Error(`shown ${shown}, wall ${isWall}, font ${size}px`);
    }
  });

  await test('a phone width and a dark scheme', async () => {
    const phone = await browser.newPage();
    await phone.setViewport({ width: 360, height: 640 });
    await phone.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
    await phone.goto(`${base}/`);
    await until('the rows', async () => (await rowAddresses(phone)).length === 5);
    const fits = await phone.evaluate(() =>
      document.documentElement.scrollWidth <= window.innerWidth);
    const background = await phone.evaluate(() => getComputedStyle(document.body).backgroundColor);
    await phone.close();
    if (!fits || background === 'rgb(255, 255, 255)') {
      throw new Error(`fits ${fits}, background ${background}`);
    }
  });

  await test('the device page shows the fields as text; no history kept', async () => {
    const device = await browser.newPage();
    await device.goto(`${base}/device/10.77.9.3`);
    await until('the fields', async () =>
      (await device.$$eval('#fields dd', (dd) => dd.length)) > 0);
    const values = await device.$$eval('#fields dd', (dd) => dd.map((d) => d.textContent));
    await until('the history', async () =>
      (await device.$eval('#history', (p) => p.textContent)) === 'This agent keeps no history.');
    const markup = await device.$$eval('#fields img, #fields script', (found) => found.length);
    await device.close();
    if (!values.includes(HOSTILE_NAME) || !values.includes(HOSTILE_VERSION) || markup !== 0) {
      throw new Error(`values ${values}`);
    }
    if (dialogs.length !== 0) {
      throw new Error(`dialogs ${dialogs}`);
    }
  });

  await test('the page says so while the agent is away, and comes back', async () => {
    await stop(agent);
    await page.waitForSelector('#connection:not([hidden])', wait);
    const text = await page.$eval('#connection', (p) => p.textContent);
    if (text !== 'reconnecting…') {
      throw new Error(`connection "${text}"`);
    }
    agent = startAgent();
    // The new agent's snapshot replaces what the page knew: the device heard only unasked
    // before the restart is gone.
    await until('the page back', async () => page.evaluate((answering) => {
      const rows = Array.from(document.querySelectorAll('#devices tbody tr[data-ip]'))
        .map((row) => row.dataset.ip).sort();
      return document.getElementById('connection').hidden &&
        JSON.stringify(rows) === JSON.stringify([...answering].sort());
    }, ANSWERING), 12000);
  });

  await test('a device that stops answering turns silent on the open page', async () => {
    // The registry marks a device silent at the first round (every 10 s from the agent's start)
    // at which its last answer is more than 21 s old, and keeps it only when it answered in two
    // rounds (a one-shot sender goes). Two unasked answers, in two rounds, the second 7 s after
    // its round's start: silent three rounds later, 23 s after it, the least that rounds allow.
    await until('a round\'s answer', async () =>
      (await fetch(`${base}/api/devices/10.77.9.2`)).ok);
    const round = (await (await fetch(`${base}/api/devices/10.77.9.2`)).json()).LastSeen;
    await page.goto(`${base}/`);
    await until('the rows', async () => (await rowAddresses(page)).length === 4);
    await page.evaluate(() => { window.sameDocument = true; });
    const wall = await browser.newPage();
    await wall.goto(`${base}/?state=silent`);
    const at = async (time) => new Promise((resolve) =>
      setTimeout(resolve, Math.max(0, time * 1000 - Date.now())));
    let first = round + 5;
    while (first < Date.now() / 1000) {
      first += 10;
    }
    await at(first);
    sendFrom('10.77.9.5', 'RX-300,rx-lost,x,1.0,,,');
    await at(first + 12);
    sendFrom('10.77.9.5', 'RX-300,rx-lost,x,1.0,,,');
    const stateOf = (view) => view.evaluate(() => {
      const row = document.querySelector('tr[data-ip="10.77.9.5"]');
      return row === null ? null : row.dataset.state;
    });
    if ((await stateOf(page)) !== 'up') {
      throw new Error(`the device answering is ${await stateOf(page)}`);
    }
    await until('the device silent', async () => (await stateOf(page)) === 'silent', 40000);
    const counts = await page.$eval('#counts', (p) => p.textContent);
    await until('the device on the wall', async () =>
      JSON.stringify(await shownAddresses(wall)) === '["10.77.9.5"]');
    await wall.close();
    if (!(await page.evaluate(() => window.sameDocument)) ||
        !counts.startsWith('5 devices: 4 answering, 1 silent')) {
      throw new Error(`reloaded, or counts "${counts}"`);
    }
  }, 'silence');

  await test('the device page draws the seven-day strip from the history', async () => {
    // The agent writes its history; a week of one device's past is put into the same file:
    // answering since ten days ago (before the strip), silent for six hours in the middle.
    await stop(agent);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'live-page-'));
    const file = path.join(dir, 'history.db');
    agent = startAgent('--history', file);
    try {
      await until('the device in the history', async () =>
        sql(file, "SELECT count(*) FROM devices WHERE ip = '10.77.9.4'") === '1');
      const hour = 3600;
      const now = Math.floor(Date.now() / 1000);
      const start = now - now % hour - 167 * hour;
      const silent = start + 50 * hour + 1800;
      const back = silent + 6 * hour;
      const past = [[now - 10 * 24 * hour, 'appeared', 'NULL'], [silent, 'silent', '0'],
        [back, 'back', String(6 * hour)]];
      for (const [time, event, silentFor] of past) {
        sql(file, 'INSERT INTO events(device_id, time, event, ip, mac, hostname, device_type, ' +
          `from_ip, silent_for) SELECT id, ${time}, '${event}', ip, mac, hostname, ` +
          `device_type, '', ${silentFor} FROM devices WHERE ip = '10.77.9.4'`);
      }
      const device = await browser.newPage();
      await device.goto(`${base}/device/10.77.9.4`);
      await until('the strip', async () =>
        (await device.$$eval('#strip .hour', (cells) => cells.length)) === 168);
      const shown = await device.evaluate(() => ({
        letters: Array.from(document.querySelectorAll('#strip .hour'))
          .map((cell) => cell.classList[1]).join(''),
        titles: Array.from(document.querySelectorAll('#strip .hour')).map((cell) => cell.title),
        summary: document.getElementById('presence-summary').textContent,
        events: Array.from(document.querySelectorAll('ol.history strong'))
          .map((item) => item.textContent),
      }));
      const answer = await (await fetch(`${base}/api/devices/10.77.9.4/history`)).json();
      // The hour may have turned between the writing and the asking.
      const at = (time) => Math.floor((time - answer.strip_start) / hour);
      const expected = Array.from({ length: 168 }, (_, h) =>
        (h === at(silent) || h === at(back) ? 'p' : h > at(silent) && h < at(back) ? 's' : 'a'))
        .join('');
      const first = new Date(answer.strip_start * 1000).toISOString();
      const title = `${first.slice(0, 10)} ${first.slice(11, 16)}–` +
        `${new Date((answer.strip_start + hour) * 1000).toISOString().slice(11, 16)} UTC: answering`;
      // On a phone the strip's lines fit the width.
      await device.setViewport({ width: 360, height: 640 });
      const fits = await device.evaluate(() =>
        document.documentElement.scrollWidth <= window.innerWidth);
      if (screenshots) {
        await device.screenshot({ path: path.join(screenshots, 'device-strip-phone.png'),
          fullPage: true });
        await device.setViewport({ width: 800, height: 700 });
        await device.screenshot({ path: path.join(screenshots, 'device-strip.png'), fullPage: true });
        await device.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
        await device.screenshot({ path: path.join(screenshots, 'device-strip-dark.png'),
          fullPage: true });
      }
      await device.close();
      const letters = shown.letters.replace(/u/g, '-');
      if (answer.strip !== expected || letters !== expected || shown.titles[0] !== title || !fits ||
          !shown.summary.endsWith('answering 161 h, partly 2 h, silent 5 h.') ||
          JSON.stringify(shown.events) !== '["appeared","back","silent"]') {
        throw new Error(`strip ${answer.strip}, shown ${letters}, expected ${expected}, fits ${fits}, ` +
          `title "${shown.titles[0]}", summary "${shown.summary}", events ${shown.events}`);
      }
    } finally {
      await stop(agent);
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  await browser.close();
  await stop(agent);
  await stop(devices);
  const failed = results.filter((line) => line.startsWith('not ok'));
  if (failed.length > 0) {
    console.log(`agent's errors:\n${agent.errors}`);
  }
  return failed.length === 0 ? 0 : 1;
}

main().then((code) => {
  process.exitCode = code;
}, (error) => {
  console.log(`not ok - ${error.stack}`);
  for (const child of children) {
    child.kill('SIGKILL');
  }
  process.exitCode = 1;
});
