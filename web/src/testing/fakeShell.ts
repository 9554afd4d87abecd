// A fake shell for web tests: records calls, answers commands, delivers events.
import { setTransport } from '../platform/transport';
import { resetListenersForTests } from '../platform/events';

export type FakeCommand = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export interface FakeShell {
  /** Every invoke in order, shell commands included. */
  calls: { cmd: string; args: Record<string, unknown> }[];
  /** Answers `cmd` with the handler's value; a thrown value or rejected promise rejects. */
  on(cmd: string, handler: FakeCommand): void;
  /** Delivers a native event to this page. */
  emit(event: string, payload?: unknown): void;
  callsOf(cmd: string): Record<string, unknown>[];
  uninstall(): void;
}

export function installFakeShell(options: { label?: string | null; commands?: Record<string, FakeCommand> } = {}): FakeShell {
  resetListenersForTests();
  const commands = new Map<string, FakeCommand>(Object.entries(options.commands ?? {}));
  const sinks: ((event: string, payload: unknown) => void)[] = [];
  const store = new Map<string, Map<string, unknown>>();
  const defaults: Record<string, FakeCommand> = {
    'plugin:event|listen': () => null,
    'plugin:event|unlisten': () => null,
    'plugin:event|emit': (a) => {
      fake.emit(String(a.event), a.payload ?? null);
      return null;
    },
  };
  const fake: FakeShell = {
    calls: [],
    on(cmd, handler) {
      commands.set(cmd, handler);
    },
    emit(event, payload = null) {
      for (const s of sinks) s(event, payload);
    },
    callsOf(cmd) {
      return fake.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
    },
    uninstall() {
      setTransport(null);
      resetListenersForTests();
    },
  };
  void store;
  setTransport({
    label: options.label === undefined ? 'main' : options.label,
    async invoke(cmd, args) {
      fake.calls.push({ cmd, args });
      const h = commands.get(cmd) ?? defaults[cmd];
      if (!h) throw `Command ${cmd} not found`;
      return await h(args);
    },
    onEvent(sink) {
      sinks.push(sink);
    },
  });
  return fake;
}
