// The settings panel as a form, built from whatever the command handed the host: title,
// controls in order, grouped as its dividers group them (each group can be folded), values in
// their units, popups, greyed controls with the reason, buttons. Every edit is sent to the host
// (typing or dragging after a short pause), and the form is drawn again from the host's answer,
// so what the page shows is what the panel holds; a value the panel refused stays in its field,
// marked, with the reason.
//
// A number is shown rounded to what the eye can use, but the panel keeps its exact value: only
// a value the user changes is sent, so an untouched control is never written back rounded.

const UNITS = { percent: '%', angle: '°' };
const DECIMALS = { percent: 2, angle: 2, float: 4 };
// The pause after a keystroke before the value goes: long enough that typing "20000" sends one
// value, not five. After a quick preview it is as short as that preview took: a value sent
// while the next keystroke is on its way costs only that much, since a newer value gives the
// preview under way up.
const TYPING_PAUSE_MS = 100, SHORTEST_PAUSE_MS = 30;
let typingPauseMs = TYPING_PAUSE_MS;
export function notePreviewTime(ms) {
  typingPauseMs = Number.isFinite(ms) ? Math.min(TYPING_PAUSE_MS, Math.max(SHORTEST_PAUSE_MS, Math.round(ms))) : TYPING_PAUSE_MS;
}
const SEED_LABEL = 'Random Seed';
// The groups' headings, by their first control; a group without one is headed by that control.
const GROUP_HEADINGS = {
  'Number of Clones': 'Count and size', 'Random rotation H Min': 'Rotation', 'Slope Angle Limits': 'Slope',
  Distribution: 'Spread and seed', 'Auto morph maps': 'Morph maps and reset',
};
// Controls drawn side by side, the first's partner.
const PAIRED = { Y: 'Z', 'Random rotation H Min': 'H Max', 'P Min': 'P Max', 'B Min': 'B Max' };
const NUMBER_CLASSES = new Set(['integer', 'float', 'percent', 'angle']);
// A die's face, drawn, so that it needs no emoji font.
const DICE_SVG = '<svg viewBox="0 0 16 16" aria-hidden="true"><rect x="1.5" y="1.5" width="13" height="13" rx="3" ' +
  'fill="none" stroke="currentColor" stroke-width="1.4"/><g fill="currentColor"><circle cx="5" cy="5" r="1.3"/>' +
  '<circle cx="11" cy="5" r="1.3"/><circle cx="8" cy="8" r="1.3"/><circle cx="5" cy="11" r="1.3"/><circle cx="11" cy="11" r="1.3"/></g></svg>';

const groupsOpen = JSON.parse(localStorage.getItem('strewel.groups') ?? '{}');
let dragging = false;
let restoringFocus = false;

// The text a value is shown as: a number rounded to its class's decimals, trailing zeros dropped.
export function shownValue(controlClass, text) {
  const decimals = DECIMALS[controlClass];
  const value = Number(text);
  if (decimals === undefined || text.trim() === '' || !Number.isFinite(value)) return text;
  const rounded = Number(value.toFixed(decimals));
  return String(Object.is(rounded, -0) ? 0 : rounded);
}

// How much one pixel of dragging moves a value: a step of its size, a tenth with Shift.
function dragStep(controlClass, value) {
  if (controlClass === 'percent' || controlClass === 'angle') return 0.5;
  const magnitude = Math.abs(value);
  if (controlClass === 'integer') return Math.max(1, 10 ** (Math.floor(Math.log10(Math.max(magnitude, 1))) - 1));
  return magnitude > 0 ? 10 ** (Math.floor(Math.log10(magnitude)) - 2) : 0.001;
}

function field(control, send, rejection, help) {
  const id = `control-${control.id}`;
  const row = document.createElement('div');
  row.className = 'control' + (control.enabled ? '' : ' greyed');
  row.dataset.label = control.label;
  help.attach(row, control);

  if (control.controlClass === 'vButton') {
    row.classList.add('button');
    row.appendChild(document.createElement('span'));
    const button = document.createElement('button');
    button.type = 'button';
    button.id = id;
    button.textContent = control.label;
    button.disabled = !control.enabled;
    button.addEventListener('click', () => send({ kind: 'press', label: control.label }));
    row.appendChild(button);
    return row;
  }

  const label = document.createElement('label');
  label.htmlFor = id;
  label.textContent = control.label;
  row.appendChild(label);

  let input;
  const cell = document.createElement('span');
  cell.className = 'cell';
  if (control.controlClass === 'iBoolean') {
    input = document.createElement('input');
    input.type = 'checkbox';
    input.checked = control.value !== '0';
    input.addEventListener('change', () => send({ kind: 'set', label: control.label, value: input.checked ? '1' : '0' }));
  } else if (control.controlClass === 'iPopChoice') {
    input = document.createElement('select');
    for (const entry of control.entries) {
      const option = document.createElement('option');
      option.value = option.textContent = entry;
      input.appendChild(option);
    }
    input.value = control.value;
    input.addEventListener('change', () => send({ kind: 'set', label: control.label, value: input.value }));
  } else {
    row.classList.add(NUMBER_CLASSES.has(control.controlClass) ? 'number' : 'text', control.controlClass);
    input = document.createElement('input');
    input.type = 'text';
    input.inputMode = 'decimal';
    input.autocomplete = 'off';
    const shown = shownValue(control.controlClass, control.value);
    input.value = rejection ? rejection.value : shown;
    if (shown !== control.value) input.title = `Exactly ${control.value}`;
    const fill = () => {
      const v = Number(input.value);
      if (control.controlClass === 'percent') row.style.setProperty('--fill', `${Math.min(100, Math.max(0, Number.isFinite(v) ? v : 0))}%`);
    };
    fill();
    let sent = input.value;
    let timer = null;
    const sendNow = () => {
      clearTimeout(timer);
      const value = input.value.trim();
      if (value === sent) return;
      sent = value;
      send({ kind: 'set', label: control.label, value });
    };
    const sendSoon = () => {
      clearTimeout(timer);
      timer = setTimeout(sendNow, typingPauseMs);
    };
    input.addEventListener('input', () => { fill(); sendSoon(); });
    input.addEventListener('change', sendNow);
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') sendNow();
      if (event.key === 'Escape') { input.value = sent; fill(); }
    });
    // Dragging the label sideways moves the value (Shift: finer); a click without a drag
    // puts the cursor in the field.
    if (NUMBER_CLASSES.has(control.controlClass) && control.enabled) {
      label.addEventListener('pointerdown', (event) => {
        if (event.button !== 0) return;
        const start = Number(input.value);
        if (!Number.isFinite(start)) return;
        event.preventDefault();
        label.setPointerCapture(event.pointerId);
        const x0 = event.clientX;
        let moved = false;
        dragging = true;
        const move = (e) => {
          const dx = e.clientX - x0;
          if (!moved && Math.abs(dx) < 3) return;
          moved = true;
          const step = dragStep(control.controlClass, start) * (e.shiftKey ? 0.1 : 1);
          let value = start + Math.round(dx) * step;
          value = control.controlClass === 'integer' ? Math.round(value) : Number(value.toFixed(6));
          input.value = shownValue(control.controlClass, String(value));
          fill();
          sendSoon();
        };
        const up = () => {
          label.removeEventListener('pointermove', move);
          label.removeEventListener('pointerup', up);
          label.removeEventListener('pointercancel', up);
          dragging = false;
          if (moved) sendNow();
          else input.focus();
        };
        label.addEventListener('pointermove', move);
        label.addEventListener('pointerup', up);
        label.addEventListener('pointercancel', up);
      });
    }
  }
  input.id = id;
  input.disabled = !control.enabled;
  cell.appendChild(input);
  if (UNITS[control.controlClass]) {
    const unit = document.createElement('span');
    unit.className = 'unit';
    unit.textContent = UNITS[control.controlClass];
    cell.appendChild(unit);
  }
  if (control.label === SEED_LABEL && control.enabled) {
    const dice = document.createElement('button');
    dice.type = 'button';
    dice.className = 'dice';
    dice.title = 'Draw a new seed';
    dice.setAttribute('aria-label', 'Draw a new seed');
    dice.innerHTML = DICE_SVG;
    dice.addEventListener('click', () => {
      const seed = 1 + Math.floor(Math.random() * 99999);
      input.value = String(seed);
      send({ kind: 'set', label: control.label, value: String(seed) });
    });
    cell.appendChild(dice);
  }
  row.appendChild(cell);
  if (rejection) {
    row.classList.add('rejected');
    const why = document.createElement('span');
    why.className = 'rejection';
    why.textContent = rejection.reason;
    row.appendChild(why);
  }
  if (!control.enabled && control.disabledText) {
    const why = document.createElement('span');
    why.className = 'why';
    why.textContent = control.disabledText;
    row.appendChild(why);
  }
  return row;
}

// The controls split where the panel has its dividers.
function groupsOf(controls) {
  const groups = [[]];
  for (const control of controls) {
    groups[groups.length - 1].push(control);
    if (control.dividerAfter) groups.push([]);
  }
  return groups.filter((g) => g.length);
}

// Draws the form into `container`; the control that had the focus keeps it, and a text field being
// typed in keeps what is typed. Gives false (and draws nothing) while a value is being dragged.
export function renderPanel(container, titleElement, panel, rejected, send, help) {
  if (dragging) return false;
  const active = document.activeElement;
  const focused = active?.closest?.('#panel .control')?.dataset.label;
  const typing = focused && active.type === 'text' && container.contains(active)
    ? { value: active.value, start: active.selectionStart, end: active.selectionEnd } : null;
  const scroll = container.scrollTop;
  titleElement.textContent = panel.title;
  container.replaceChildren();
  const rowOf = (control) => field(control, send, rejected.find((r) => r.label === control.label), help);
  const rows = (controls, into) => {
    for (let i = 0; i < controls.length; i++) {
      const partner = PAIRED[controls[i].label] && controls[i + 1]?.label === PAIRED[controls[i].label] ? controls[i + 1] : null;
      if (partner) {
        const pair = document.createElement('div');
        pair.className = 'row-pair';
        pair.append(rowOf(controls[i]), rowOf(partner));
        into.appendChild(pair);
        i++;
      } else {
        into.appendChild(rowOf(controls[i]));
      }
    }
  };
  const groups = groupsOf(panel.controls);
  const about = document.getElementById('panel-about');
  about?.replaceChildren();
  for (const group of groups) {
    // A group of one control (or of buttons only) is a row between dividers; a bigger one folds.
    // The first, About alone, goes beside the title.
    if (group === groups[0] && group.every((c) => c.controlClass === 'vButton') && about) {
      rows(group, about);
      continue;
    }
    if (group.length === 1) {
      const single = document.createElement('div');
      single.className = 'single';
      rows(group, single);
      container.appendChild(single);
      continue;
    }
    const heading = GROUP_HEADINGS[group[0].label] ?? group[0].label;
    const details = document.createElement('details');
    details.className = 'group';
    details.dataset.group = heading;
    details.open = groupsOpen[heading] ?? true;
    details.addEventListener('toggle', () => {
      groupsOpen[heading] = details.open;
      localStorage.setItem('strewel.groups', JSON.stringify(groupsOpen));
    });
    const summary = document.createElement('summary');
    summary.textContent = heading;
    const body = document.createElement('div');
    body.className = 'group-body';
    rows(group, body);
    details.append(summary, body);
    container.appendChild(details);
  }
  container.scrollTop = scroll;
  if (focused) {
    const row = [...document.querySelectorAll('#panel .control')].find((r) => r.dataset.label === focused);
    const input = row?.querySelector('input, select, button');
    restoringFocus = true; // the focus only comes back: no explanation pops up for it
    input?.focus();
    restoringFocus = false;
    if (typing && input?.type === 'text' && input.value !== typing.value) {
      input.value = typing.value;
      input.setSelectionRange(typing.start, typing.end);
    }
  }
  return true;
}

// The explanation of the control under the pointer or with the focus, beside the panel: its
// one-line summary and the longer text, as the program's control reference gives them, and why
// it is greyed out when it is.
export class ControlHelp {
  constructor(box) {
    this.box = box;
    this.texts = new Map();
    this.shownFor = null;
    // Kept beside its row when the window changes size.
    window.addEventListener('resize', () => this.shown && this.show(...this.shown));
  }

  setTexts(entries) {
    this.texts = new Map(entries.map((e) => [e.label, e]));
  }

  attach(row, control) {
    const text = () => this.texts.get(control.label);
    const show = () => this.show(row, control, text());
    row.addEventListener('mouseenter', show);
    row.addEventListener('focusin', () => { if (!restoringFocus) show(); });
    row.addEventListener('mouseleave', () => { if (!row.contains(document.activeElement)) this.hide(row); });
    row.addEventListener('focusout', () => this.hide(row));
    row.addEventListener('input', () => this.hide(row)); // read; now out of the way of the view
    const summary = text()?.summary;
    if (summary) row.setAttribute('aria-description', summary);
  }

  show(row, control, text) {
    const greyed = !control.enabled && control.disabledText;
    if (!text && !greyed) return this.hide();
    this.shownFor = row;
    this.shown = [row, control, text];
    this.box.querySelector('#help-label').textContent = control.label;
    this.box.querySelector('#help-summary').textContent = [text?.summary, greyed ? `(${control.disabledText})` : '']
      .filter(Boolean).join(' ');
    this.box.querySelector('#help-details').textContent = text?.details ?? '';
    this.box.hidden = false;
    const r = row.getBoundingClientRect();
    const h = this.box.offsetHeight;
    this.box.style.left = `${Math.max(4, r.left - this.box.offsetWidth - 10)}px`;
    this.box.style.top = `${Math.max(4, Math.min(window.innerHeight - h - 4, r.top - 4))}px`;
  }

  hide(row = null) {
    if (row && row !== this.shownFor) return;
    this.shownFor = null;
    this.shown = null;
    this.box.hidden = true;
  }
}
