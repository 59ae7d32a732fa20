// The settings panel as a form, built from whatever the command handed the host: title,
// controls in order, dividers, values in their units, popups, greyed controls with the reason,
// buttons. Every edit is sent to the host at once, and the form is drawn again from the host's
// answer, so what the page shows is always what the panel holds.

const UNITS = { percent: '%', angle: '°' };

function field(control, send) {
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
    input.value = control.value;
    input.addEventListener('change', () => send({ kind: 'set', label: control.label, value: input.value.trim() }));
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
  row.appendChild(cell);
  if (!control.enabled && control.disabledText) {
    const why = document.createElement('span');
    why.className = 'why';
    why.textContent = control.disabledText;
    row.appendChild(why);
  }
  return row;
}

// Draws the form into `container`; the control that had the focus keeps it.
export function renderPanel(container, titleElement, panel, send) {
  const focused = document.activeElement?.closest?.('.control')?.dataset.label;
  titleElement.textContent = panel.title;
  container.replaceChildren();
  for (const control of panel.controls) {
    container.appendChild(field(control, send));
    if (control.dividerAfter) {
      const hr = document.createElement('hr');
      hr.className = 'divider';
      container.appendChild(hr);
    }
  }
  if (focused) {
    const row = [...container.querySelectorAll('.control')].find((r) => r.dataset.label === focused);
    row?.querySelector('input, select, button')?.focus();
  }
}
