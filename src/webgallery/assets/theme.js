// Light or dark: the system's choice (prefers-color-scheme) until the
// page's toggle picks one, which is remembered in this browser. A classic
// script in the head, so the page is drawn in its theme from the start.
(function theme() {
  const KEY = 'gallery-theme';
  const root = document.documentElement;
  const system = window.matchMedia('(prefers-color-scheme: dark)');
  let chosen = null;
  try {
    chosen = localStorage.getItem(KEY);
  } catch (e) {
    chosen = null;  // storage refused: the system decides
  }
  if (chosen === 'dark' || chosen === 'light') root.dataset.theme = chosen;
  const current = () => root.dataset.theme || (system.matches ? 'dark' : 'light');

  function label(button) {
    const dark = current() === 'dark';
    button.textContent = dark ? 'Light' : 'Dark';
    button.setAttribute('aria-label', dark ? 'Use the light theme' : 'Use the dark theme');
    button.setAttribute('aria-pressed', String(dark));
  }

  document.addEventListener('DOMContentLoaded', () => {
    const button = document.getElementById('theme-toggle');
    if (!button) return;
    label(button);
    system.addEventListener('change', () => label(button));
    button.addEventListener('click', () => {
      const next = current() === 'dark' ? 'light' : 'dark';
      root.dataset.theme = next;
      try {
        localStorage.setItem(KEY, next);
      } catch (e) {
        // Not remembered; it holds for this page.
      }
      label(button);
    });
  });
}());
