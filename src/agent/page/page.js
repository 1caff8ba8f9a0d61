// The agent's live page and a device's page: the fleet as the agent's event stream (/events)
// tells it. Every text that came from a device is put in as text (textContent), never as markup.
'use strict';

(function () {
  const STATE_TEXT = { up: 'answering', silent: 'silent', flapping: 'flapping' };
  const STATES = Object.keys(STATE_TEXT);

  const devices = new Map(); // address -> the device's fields as the agent sent them
  let offset = 0; // the agent's clock minus this one's, in seconds
  let source = null;

  function $(id) {
    return document.getElementById(id);
  }

  function agentNow() {
    return Date.now() / 1000 + offset;
  }

  // Only a dotted IPv4 address makes a link to the device's own web page.
  function isAddress(text) {
    const match = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(text);
    return match !== null && match.slice(1).every((part) => Number(part) <= 255);
  }

  function ageText(seconds) {
    if (seconds < 0) {
      seconds = 0;
    }
    if (seconds < 120) {
      return Math.round(seconds) + ' s ago';
    }
    if (seconds < 7200) {
      return Math.round(seconds / 60) + ' min ago';
    }
    if (seconds < 172800) {
      return Math.round(seconds / 3600) + ' h ago';
    }
    return Math.round(seconds / 86400) + ' d ago';
  }

  function utcText(unix) {
    return new Date(unix * 1000).toISOString().replace('T', ' ').replace(/\.\d+Z$/, ' UTC');
  }

  // The addresses of a change's "seen": {"10.1.0.": [7, 8]} is 10.1.0.7 and 10.1.0.8.
  function seenAddresses(byPrefix) {
    const addresses = [];
    for (const [prefix, lasts] of Object.entries(byPrefix)) {
      for (const last of lasts) {
        addresses.push(prefix + String(last));
      }
    }
    return addresses;
  }

  function stateOf(device) {
    return STATES.includes(device.state) ? device.state : 'silent';
  }

  // ---- Typed sort keys: addresses, versions and numbers as numbers.

  function addressKey(text) {
    if (!isAddress(text)) {
      return -1;
    }
    return text.split('.').reduce((sum, part) => sum * 256 + Number(part), 0);
  }

  function compareVersions(a, b) {
    const pa = String(a).match(/\d+|\D+/g) || [];
    const pb = String(b).match(/\d+|\D+/g) || [];
    for (let i = 0; i < Math.min(pa.length, pb.length); i++) {
      const na = /^\d/.test(pa[i]);
      const nb = /^\d/.test(pb[i]);
      let c;
      if (na && nb) {
        c = Number(pa[i]) - Number(pb[i]);
      } else {
        c = pa[i] < pb[i] ? -1 : pa[i] > pb[i] ? 1 : 0;
      }
      if (c !== 0) {
        return c;
      }
    }
    return pa.length - pb.length;
  }

  function compareValues(type, a, b) {
    const aNone = a === null || a === undefined || a === '';
    const bNone = b === null || b === undefined || b === '';
    if (aNone || bNone) {
      return aNone === bNone ? 0 : aNone ? 1 : -1; // empty cells last
    }
    if (type === 'ip') {
      return addressKey(a) - addressKey(b);
    }
    if (type === 'version') {
      return compareVersions(a, b);
    }
    if (type === 'number') {
      return a - b;
    }
    return String(a).localeCompare(String(b));
  }

  // ---- The fleet table.
  //
  // A windowed table: the body holds only the rows on screen and some beyond, between two
  // spacer rows as tall as the rows left out, and is rebuilt from the sorted and filtered list
  // as the page scrolls. With every row in the document, 10,000 devices cost the browser seconds
  // of layout; this way a change or a scroll costs some dozens of rows.

  function fleetPage() {
    const table = $('devices');
    const body = table.tBodies[0];
    const filter = $('filter');
    const headers = Array.from(table.querySelectorAll('th'));
    const wanted = new URLSearchParams(location.search).get('state');
    const onlyState = STATES.includes(wanted) ? wanted : null;
    let order = []; // every address in the sort's order
    let view = []; // the addresses that pass the filter, in the table's order
    let viewStale = true;
    let rendered = new Map(); // address -> its <tr>, for the rows in the body
    let rowHeight = 32; // measured from the rows in the body
    let sortKey = null;
    let sortType = 'text';
    let sortDirection = 1;
    let needle = '';

    if (onlyState === 'silent') {
      document.body.classList.add('wall');
    }

    function spacer() {
      const row = document.createElement('tr');
      row.className = 'spacer';
      row.setAttribute('aria-hidden', 'true');
      const cell = document.createElement('td');
      cell.colSpan = headers.length;
      row.appendChild(cell);
      return row;
    }
    const above = spacer();
    const below = spacer();
    body.append(above, below);

    function compare(a, b) {
      const c = compareValues(sortType, devices.get(a)[sortKey], devices.get(b)[sortKey]);
      return c !== 0 ? c * sortDirection : addressKey(a) - addressKey(b);
    }

    function makeRow(address) {
      const row = document.createElement('tr');
      row.dataset.ip = address;
      for (const header of headers) {
        const cell = document.createElement('td');
        if (header.classList.contains('minor')) {
          cell.className = 'minor';
        }
        if (header.dataset.type === 'number') {
          cell.classList.add('number');
        }
        row.appendChild(cell);
      }
      const state = document.createElement('span');
      state.className = 'state';
      row.cells[0].appendChild(state);
      return row;
    }

    function setText(node, text) {
      if (node.textContent !== text) {
        node.textContent = text;
      }
    }

    function fillRow(row, device) {
      const state = stateOf(device);
      row.dataset.state = state;
      const cells = row.cells;
      setText(cells[0].firstChild, STATE_TEXT[state]);
      setText(cells[1], device.DeviceType || '');
      const address = device.IPAddress;
      if (isAddress(address)) {
        let link = cells[2].firstChild;
        if (!link) {
          link = document.createElement('a');
          link.rel = 'noopener noreferrer';
          link.href = 'http://' + address + '/';
          cells[2].appendChild(link);
        }
        setText(link, address);
      } else {
        setText(cells[2], address);
      }
      let name = cells[3].firstChild;
      if (!name) {
        name = document.createElement('a');
        name.href = '/device/' + encodeURIComponent(address);
        cells[3].appendChild(name);
      }
      setText(name, device.Hostname || '(none)');
      setText(cells[4], device.SoftwareVersion || '');
      setText(cells[5], device.MACAddress || '');
      setText(cells[6], device.Uptime || '');
      setText(cells[7], device.Temperature || '');
      cells[8].title = device.LastSeen ? utcText(device.LastSeen) : '';
      setText(cells[8], device.LastSeen ? ageText(agentNow() - device.LastSeen) : '');
    }

    function filtering() {
      return onlyState !== null || needle !== '';
    }

    function matches(device) {
      if (onlyState && stateOf(device) !== onlyState) {
        return false;
      }
      if (!needle) {
        return true;
      }
      return [device.DeviceType, device.IPAddress, device.Hostname, device.SoftwareVersion,
        device.MACAddress, STATE_TEXT[stateOf(device)]]
        .some((text) => String(text || '').toLowerCase().includes(needle));
    }

    // Where `address` belongs in `order` by the sort (the end when unsorted).
    function position(address) {
      if (sortKey === null) {
        return order.length;
      }
      let low = 0;
      let high = order.length;
      while (low < high) {
        const middle = (low + high) >> 1;
        if (compare(order[middle], address) <= 0) {
          low = middle + 1;
        } else {
          high = middle;
        }
      }
      return low;
    }

    function removeFromOrder(address) {
      const at = order.indexOf(address);
      if (at >= 0) {
        order.splice(at, 1);
      }
    }

    function resort() {
      if (sortKey !== null) {
        order.sort(compare);
      }
      viewStale = true;
    }

    // The rows from `first` to `last` of the view in the body, the rest as the spacers' height.
    function place(first, last) {
      const wantedRows = new Map();
      for (let i = first; i < last; i++) {
        const address = view[i];
        const row = rendered.get(address) || makeRow(address);
        fillRow(row, devices.get(address));
        row.setAttribute('aria-rowindex', String(i + 2)); // the header row is the first
        wantedRows.set(address, row);
      }
      for (const [address, row] of rendered) {
        if (!wantedRows.has(address)) {
          row.remove();
        }
      }
      // Rows that stay are not moved, so that a focused link in them keeps its focus.
      let cursor = above.nextSibling;
      for (const row of wantedRows.values()) {
        if (row === cursor) {
          cursor = cursor.nextSibling;
        } else {
          body.insertBefore(row, cursor);
        }
      }
      rendered = wantedRows;
      above.style.height = first * rowHeight + 'px';
      below.style.height = (view.length - last) * rowHeight + 'px';
      above.hidden = first === 0;
      below.hidden = last === view.length;
    }

    // The rows within the window and half a window more on either side, as [first, last).
    function range() {
      const top = body.getBoundingClientRect().top;
      const margin = window.innerHeight / 2;
      const clamp = (row) => Math.max(0, Math.min(view.length, row));
      const first = clamp(Math.floor((-top - margin) / rowHeight));
      const last = clamp(Math.ceil((window.innerHeight - top + margin) / rowHeight));
      return [first, Math.max(first, last)];
    }

    function render() {
      if (viewStale) {
        view = filtering() ? order.filter((address) => matches(devices.get(address))) : order;
        viewStale = false;
      }
      table.setAttribute('aria-rowcount', String(view.length + 1));
      place(...range());
      if (rendered.size > 0) {
        // Measured on the rows themselves (the wall view's type is larger); placed again by it.
        const rows = Array.from(rendered.values());
        const height = (rows[rows.length - 1].getBoundingClientRect().bottom -
          rows[0].getBoundingClientRect().top) / rows.length;
        if (height > 0 && Math.abs(height - rowHeight) > 0.5) {
          rowHeight = height;
          place(...range());
        }
      }
    }

    function showCounts() {
      const counts = { up: 0, silent: 0, flapping: 0 };
      for (const device of devices.values()) {
        counts[stateOf(device)]++;
      }
      let text = devices.size + (devices.size === 1 ? ' device: ' : ' devices: ') +
        counts.up + ' answering, ' + counts.silent + ' silent, ' + counts.flapping + ' flapping';
      if (view.length !== devices.size) {
        text += ' (' + view.length + ' shown)';
      }
      setText($('counts'), text);
    }

    function snapshot(list) {
      devices.clear();
      for (const device of list) {
        devices.set(device.IPAddress, device);
      }
      order = Array.from(devices.keys());
      resort();
      render();
      showCounts();
    }

    // A few devices that move in the sort are placed one by one; many (a round of answers with
    // the table sorted by last seen) by sorting again.
    const kMovesToPlace = 64;

    function change(data) {
      const patches = data.devices.slice();
      for (const [time, byPrefix] of data.seen) {
        for (const address of seenAddresses(byPrefix)) {
          patches.push({ IPAddress: address, LastSeen: time });
        }
      }
      const added = new Set();
      const moved = new Set();
      for (const patch of patches) {
        const address = patch.IPAddress;
        const known = devices.get(address);
        if (known) {
          Object.assign(known, patch);
          if (sortKey !== null && sortKey in patch && !added.has(address)) {
            moved.add(address);
          }
        } else if (!('LastSeen' in patch && Object.keys(patch).length === 2)) {
          // A device in full; an answer time alone is for a device this page has not heard of.
          devices.set(address, Object.assign({}, patch));
          added.add(address);
        }
      }
      const gone = data.removed.filter((address) => devices.delete(address));
      if (moved.size + gone.length > kMovesToPlace || added.size > kMovesToPlace) {
        order = Array.from(devices.keys());
        resort();
      } else {
        const out = new Set(gone);
        for (const address of moved) {
          out.add(address);
        }
        if (out.size > 0) {
          order = order.filter((address) => !out.has(address));
        }
        for (const address of [...moved, ...added]) {
          if (devices.has(address)) {
            order.splice(position(address), 0, address);
          }
        }
      }
      viewStale = true;
      render();
      showCounts();
    }

    function sortBy(header) {
      const key = header.dataset.key;
      if (sortKey === key) {
        sortDirection = -sortDirection;
      } else {
        sortKey = key;
        sortType = header.dataset.type;
        sortDirection = 1;
      }
      for (const other of headers) {
        other.removeAttribute('aria-sort');
      }
      header.setAttribute('aria-sort', sortDirection > 0 ? 'ascending' : 'descending');
      resort();
      render();
    }

    for (const header of headers) {
      header.querySelector('button').addEventListener('click', () => sortBy(header));
    }
    filter.addEventListener('input', () => {
      needle = filter.value.trim().toLowerCase();
      viewStale = true;
      render();
      showCounts();
    });
    window.addEventListener('scroll', render, { passive: true });
    window.addEventListener('resize', render);

    // The "s ago" texts move on by themselves in the rows of the body.
    setInterval(() => {
      const now = agentNow();
      for (const [address, row] of rendered) {
        const device = devices.get(address);
        if (device && device.LastSeen) {
          setText(row.cells[8], ageText(now - device.LastSeen));
        }
      }
    }, 1000);

    return { snapshot, change };
  }

  // ---- One device's page.

  const FIELDS = [
    ['state', 'State'], ['DeviceType', 'Device Type'], ['IPAddress', 'IP-Address'],
    ['Hostname', 'Hostname'], ['SoftwareVersion', 'Software-Version'],
    ['MACAddress', 'MAC-Address'], ['Uptime', 'Uptime'], ['Temperature', 'Temperature'],
    ['LastSeen', 'Last Seen'],
  ];

  function devicePage() {
    let address = '';
    try {
      address = decodeURIComponent(location.pathname.slice('/device/'.length));
    } catch (e) {
      address = '';
    }
    $('title').textContent = address;

    function show() {
      const list = $('fields');
      const device = devices.get(address);
      list.replaceChildren();
      if (!device) {
        $('counts').textContent = 'The agent does not know this device.';
        return;
      }
      $('counts').textContent = device.Hostname ? device.Hostname : address;
      for (const [key, caption] of FIELDS) {
        const term = document.createElement('dt');
        term.textContent = caption;
        const value = document.createElement('dd');
        let text = device[key] === undefined || device[key] === null ? '' : String(device[key]);
        if (key === 'state') {
          text = STATE_TEXT[stateOf(device)];
        } else if (key === 'LastSeen' && device.LastSeen) {
          text = ageText(agentNow() - device.LastSeen) + ' (' + utcText(device.LastSeen) + ')';
        }
        if (key === 'IPAddress' && isAddress(text)) {
          const link = document.createElement('a');
          link.rel = 'noopener noreferrer';
          link.href = 'http://' + text + '/';
          link.textContent = text;
          value.appendChild(link);
        } else {
          value.textContent = text;
        }
        list.append(term, value);
      }
    }

    // The seven-day strip: an hour a cell, a line a day from the strip's first hour on, each
    // cell titled with its hours and state; the sums as text for a screen reader.
    function showStrip(letters, start) {
      const names = { a: 'answering', p: 'partly', s: 'silent', '-': 'unknown' };
      const strip = $('strip');
      const hours = { answering: 0, partly: 0, silent: 0, unknown: 0 };
      strip.replaceChildren();
      for (let h = 0; h < letters.length; h++) {
        const name = names[letters[h]] || 'unknown';
        const from = start + h * 3600;
        if (h % 24 === 0) {
          const label = document.createElement('span');
          label.className = 'day';
          label.textContent = utcText(from).slice(5, 16);
          strip.appendChild(label);
        }
        const cell = document.createElement('span');
        cell.className = 'hour ' + name[0];
        cell.title = utcText(from).slice(0, 16) + '–' + utcText(from + 3600).slice(11, 16) +
          ' UTC: ' + name;
        strip.appendChild(cell);
        hours[name]++;
      }
      const sums = Object.entries(hours).filter(([, count]) => count > 0)
        .map(([name, count]) => name + ' ' + count + ' h');
      $('presence-summary').textContent = 'Hourly from ' + utcText(start).slice(0, 16) +
        ' UTC: ' + sums.join(', ') + '.';
      $('presence').hidden = false;
    }

    // The history comes from the agent when it keeps one; it answers 404 when it keeps none.
    fetch('/api/devices/' + encodeURIComponent(address) + '/history')
      .then((response) => response.json().then((json) => ({ ok: response.ok, json })))
      .then(({ ok, json }) => {
        const history = $('history');
        if (!ok) {
          history.textContent = json && json.error === 'no history kept'
            ? 'This agent keeps no history.'
            : 'No history: ' + String(json && json.error);
          return;
        }
        if (typeof json.strip === 'string' && typeof json.strip_start === 'number') {
          showStrip(json.strip, json.strip_start);
        }
        const events = Array.isArray(json.events) ? json.events : [];
        if (events.length === 0) {
          history.textContent = 'No events in the last seven days.';
          return;
        }
        // Newest first; every text goes in as text.
        const list = document.createElement('ol');
        list.className = 'history';
        for (const event of events.slice().reverse()) {
          const item = document.createElement('li');
          const time = document.createElement('time');
          time.dateTime = String(event.time);
          time.textContent = String(event.time).replace('T', ' ').replace('Z', ' UTC');
          const what = document.createElement('strong');
          what.textContent = String(event.event);
          item.append(time, ' ', what);
          const details = [];
          if (event.from) details.push('from ' + event.from);
          if (typeof event.silent_for === 'number') {
            details.push((event.event === 'back' ? 'after ' : 'for ') + event.silent_for + ' s silent');
          }
          if (event.changed) {
            for (const [field, change] of Object.entries(event.changed)) {
              details.push(field + ': ' + change.old + ' → ' + change.new);
            }
          }
          if (details.length) item.append(' ' + details.join(', '));
          list.appendChild(item);
        }
        history.replaceWith(list);
      })
      .catch(() => {
        $('history').textContent = 'The history could not be read.';
      });

    function snapshot(list) {
      devices.clear();
      for (const device of list) {
        devices.set(device.IPAddress, device);
      }
      show();
    }

    function change(data) {
      for (const patch of data.devices) {
        const known = devices.get(patch.IPAddress);
        devices.set(patch.IPAddress, known ? Object.assign(known, patch) : patch);
      }
      for (const [time, byPrefix] of data.seen) {
        if (seenAddresses(byPrefix).includes(address) && devices.has(address)) {
          devices.get(address).LastSeen = time;
        }
      }
      for (const gone of data.removed) {
        devices.delete(gone);
      }
      show();
    }

    setInterval(show, 5000);
    return { snapshot, change };
  }

  // ---- The event stream, with its own reconnection while the agent is away.

  function connect(view) {
    const connection = $('connection');
    source = new EventSource('/events');
    source.addEventListener('snapshot', (event) => {
      const data = JSON.parse(event.data);
      offset = data.now - Date.now() / 1000;
      connection.hidden = true;
      view.snapshot(data.devices);
    });
    source.addEventListener('change', (event) => {
      const data = JSON.parse(event.data);
      offset = data.now - Date.now() / 1000;
      view.change(data);
    });
    source.addEventListener('error', () => {
      connection.hidden = false;
      // Refused (not reachable is retried by the browser): start over a little later.
      if (source.readyState === EventSource.CLOSED) {
        setTimeout(() => connect(view), 3000);
      }
    });
  }

  document.addEventListener('DOMContentLoaded', () => {
    const view = document.body.dataset.page === 'device' ? devicePage() : fleetPage();
    connect(view);
  });
})();
