// The settings panel as a form, built from whatever the command handed the host: title,
// controls in order, dividers, values in their units, popups, greyed controls with the reason,
// buttons. Every edit is sent to the host (typing after a short pause), and the form is drawn
// again from the host's answer, so what the page shows is what the panel holds; a value the panel
// refused stays in its field, marked, with the reason.

const UNITS = { percent: '%', angle: '°' };
const TYPING_PAUSE_MS = 150;
const SEED_LABEL = 'Random Seed';

function field(control, send, rejection) {
  const id = `control-${control.id}`;
  const row = document.createElement('div');
  row.className = 'control' + (control.enabled ? '' : ' greyed');
  row.dataset.label = control.label;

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
    input = document.createElement('input');
    input.type = 'text';
    input.value = rejection ? rejection.value : control.value;
    let sent = input.value;
    let timer = null;
    const sendNow = () => {
      clearTimeout(timer);
      const value = input.value.trim();
      if (value === sent) return;
      sent = value;
      send({ kind: 'set', label: control.label, value });
    };
    input.addEventListener('input', () => {
      clearTimeout(timer);
      timer = setTimeout(sendNow, TYPING_PAUSE_MS);
    });
    input.addEventListener('change', sendNow);
  }
  input.id = id;
  input.disabled = !control.enabled;
  if (!control.enabled) input.title = control.disabledText;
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
    dice.textContent = '🎲';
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

// Draws the form into `container`; the control that had the focus keeps it, and a text field being
// typed in keeps what is typed.
export function renderPanel(container, titleElement, panel, rejected, send) {
  const active = document.activeElement;
  const focused = active?.closest?.('.control')?.dataset.label;
  const typing = focused && active.type === 'text' && container.contains(active)
    ? { value: active.value, start: active.selectionStart, end: active.selectionEnd } : null;
  titleElement.textContent = panel.title;
  container.replaceChildren();
  for (const control of panel.controls) {
    const rejection = rejected.find((r) => r.label === control.label);
    container.appendChild(field(control, send, rejection));
    if (control.dividerAfter) {
      const hr = document.createElement('hr');
      hr.className = 'divider';
      container.appendChild(hr);
    }
  }
  if (focused) {
    const row = [...container.querySelectorAll('.control')].find((r) => r.dataset.label === focused);
    const input = row?.querySelector('input, select, button');
    input?.focus();
    if (typing && input?.type === 'text' && input.value !== typing.value) {
      input.value = typing.value;
      input.setSelectionRange(typing.start, typing.end);
    }
  }
}
