// The page end of the shell bridge, run at document start in the top frame of every window.
// On the app's own origins it hands the page `window.__vtrShell` = {label, invoke(cmd, args),
// onEvent(sink)}, which the page's platform client takes and deletes before its other scripts run.
//
// The native side puts the window's settings in place of VTR_BRIDGE_CONFIG:
// {label, origins, key, transparent, dragAttribute}.
//
// Its native end is `window.__vtrNative` = {post(text, resolve, reject), listen(fn)}, which the
// web process extension leaves on each new document of a top frame; it is taken and deleted here,
// before any script of the page runs.
((config) => {
  'use strict';
  if (window.top !== window) return;
  const native = window.__vtrNative;
  delete window.__vtrNative;
  if (!native || !config.origins.includes(location.origin)) return;
  const { parse, stringify } = JSON;
  const isArray = Array.isArray;
  const nativePost = native.post;
  const post = (message) => new Promise((resolve, reject) => nativePost(stringify(message), resolve, reject));
  const sinks = [];

  // Each delivery is the JSON text of an array of [event, payload], dispatched in order.
  native.listen((text) => {
    let batch;
    try {
      batch = parse(text);
    } catch {
      return;
    }
    if (!isArray(batch)) return;
    for (let i = 0; i < batch.length; i++) {
      const m = batch[i];
      if (!isArray(m)) continue;
      const current = sinks.slice();
      for (let k = 0; k < current.length; k++) {
        try {
          current[k](m[0], m[1]);
        } catch (err) {
          console.error(err);
        }
      }
    }
  });

  // Text that is not valid Unicode (a lone surrogate) cannot cross to the native side.
  const checkText = (key, value) => {
    if (!key.isWellFormed() || (typeof value === 'string' && !value.isWellFormed())) throw new TypeError('they hold text that is not valid Unicode');
    return value;
  };
  const failure = (err) => (err && typeof err.message === 'string' ? err.message : String(err));

  // The drag region: a primary press on an element that carries the attribute itself starts a
  // native move drag (a double click does not maximise). Presses stopped on the way do not.
  document.addEventListener('mousedown', (e) => {
    const t = e.target;
    if (e.button !== 0 || !t || typeof t.hasAttribute !== 'function' || !t.hasAttribute(config.dragAttribute)) return;
    e.preventDefault();
    post({ key: config.key, cmd: 'plugin:window|start_dragging', args: 'null' }).catch(() => {});
  });

  const transport = Object.freeze({
    label: config.label,
    transparent: config.transparent,
    // Command and arguments travel as JSON text; every reply is the JSON text of
    // {ok: value} or {error: text}.
    invoke(cmd, args) {
      const name = String(cmd);
      if (!name.isWellFormed()) return Promise.reject(`Command ${name.toWellFormed()}: the name is not valid Unicode`);
      let text;
      try {
        text = stringify(args === undefined ? null : args, checkText);
      } catch (err) {
        const why = err instanceof RangeError ? 'they are nested too deeply' : failure(err);
        return Promise.reject(`Command ${name}: the arguments cannot be sent: ${why}`);
      }
      return post({ key: config.key, cmd: name, args: text }).then(
        (reply) => {
          const r = parse(reply);
          if ('error' in r) throw r.error;
          return r.ok;
        },
        (err) => {
          throw failure(err);
        },
      );
    },
    onEvent(sink) {
      if (typeof sink === 'function') sinks.push(sink);
    },
  });
  Object.defineProperty(window, '__vtrShell', { value: transport, configurable: true });
})(VTR_BRIDGE_CONFIG);
