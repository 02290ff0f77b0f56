// The sidebar's labels: the tree (children under their parents, indented)
// and the menu of each label's actions, opened by its "..." button and used
// with the mouse or the keyboard (arrows, Home, End, Enter, Escape).

// The labels in sidebar order: each parent, then its children, each with its
// depth. A label whose parent is not in the list stands at the top; a loop
// of parents is broken where it is found.
export function labelTree(labels) {
  const ids = new Set(labels.map((l) => l.id));
  const children = new Map();
  for (const l of labels) {
    const p = ids.has(l.parent) && l.parent !== l.id ? l.parent : 0;
    if (!children.has(p)) children.set(p, []);
    children.get(p).push(l);
  }
  const out = [];
  const seen = new Set();
  const walk = (l, depth) => {
    if (seen.has(l.id)) return;
    seen.add(l.id);
    out.push({ label: l, depth });
    for (const c of children.get(l.id) || []) walk(c, depth + 1);
  };
  for (const l of children.get(0) || []) walk(l, 0);
  for (const l of labels) walk(l, 0);  // what a loop left out
  return out;
}

let open = null;  // { menu, trigger }

function close(refocus) {
  if (!open) return;
  const { menu, trigger } = open;
  open = null;
  menu.remove();
  trigger.setAttribute('aria-expanded', 'false');
  if (refocus) trigger.focus();
}

document.addEventListener('pointerdown', (ev) => {
  if (open && !open.menu.contains(ev.target) && ev.target !== open.trigger) close(false);
}, true);
window.addEventListener('resize', () => close(false));

// The "..." button of a label: `actions` are [{ text, run }].
export function menuButton(name, actions) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'more-button';
  b.textContent = '\u22ef';
  b.setAttribute('aria-label', `Actions for label ${name}`);
  b.setAttribute('aria-haspopup', 'menu');
  b.setAttribute('aria-expanded', 'false');
  b.title = `Rename or delete ${name}`;
  b.addEventListener('click', () => {
    if (open && open.trigger === b) close(true);
    else showMenu(b, actions, false);
  });
  b.addEventListener('keydown', (ev) => {
    if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
      ev.preventDefault();
      showMenu(b, actions, ev.key === 'ArrowUp');
    }
  });
  return b;
}

function showMenu(trigger, actions, fromEnd) {
  close(false);
  const menu = document.createElement('div');
  menu.className = 'label-menu';
  menu.setAttribute('role', 'menu');
  menu.setAttribute('aria-label', trigger.getAttribute('aria-label'));
  const items = actions.map(({ text, run, danger }) => {
    const item = document.createElement('button');
    item.type = 'button';
    item.setAttribute('role', 'menuitem');
    item.tabIndex = -1;
    item.textContent = text;
    if (danger) item.classList.add('danger-text');
    item.addEventListener('click', () => {
      close(true);
      run();
    });
    return item;
  });
  menu.append(...items);
  menu.addEventListener('keydown', (ev) => {
    const at = items.indexOf(document.activeElement);
    let to = -1;
    if (ev.key === 'ArrowDown') to = (at + 1) % items.length;
    else if (ev.key === 'ArrowUp') to = (at - 1 + items.length) % items.length;
    else if (ev.key === 'Home') to = 0;
    else if (ev.key === 'End') to = items.length - 1;
    else if (ev.key === 'Escape') {
      ev.preventDefault();
      ev.stopPropagation();
      close(true);
      return;
    } else if (ev.key === 'Tab') {
      close(false);
      return;
    }
    if (to >= 0) {
      ev.preventDefault();
      items[to].focus();
    }
  });
  document.body.append(menu);
  // Below the button, kept inside the window.
  const r = trigger.getBoundingClientRect();
  const m = menu.getBoundingClientRect();
  menu.style.left = `${Math.max(4, Math.min(r.right - m.width, window.innerWidth - m.width - 4))}px`;
  const below = r.bottom + 2;
  menu.style.top = `${below + m.height > window.innerHeight ? Math.max(4, r.top - m.height - 2) : below}px`;
  trigger.setAttribute('aria-expanded', 'true');
  open = { menu, trigger };
  items[fromEnd ? items.length - 1 : 0].focus();
}
