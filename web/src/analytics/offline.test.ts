// The real library, without a project key: no request may leave the page.
import { initAnalytics, resetAnalyticsForTests } from './client';
import { reportException } from './reports';

describe('analytics without a project key', () => {
  it('sends nothing', async () => {
    const fetchSpy = vi.fn();
    vi.stubGlobal('fetch', fetchSpy);
    const xhrOpen = vi.spyOn(XMLHttpRequest.prototype, 'open');
    const beacon = vi.fn();
    Object.defineProperty(navigator, 'sendBeacon', { value: beacon, configurable: true });
    const scripts = () => document.querySelectorAll('script').length;
    const before = scripts();

    resetAnalyticsForTests();
    await expect(initAnalytics()).resolves.toBeNull();
    reportException(new Error('x'), { source: 'api' });
    await new Promise((r) => setTimeout(r, 50));

    expect(fetchSpy).not.toHaveBeenCalled();
    expect(xhrOpen).not.toHaveBeenCalled();
    expect(beacon).not.toHaveBeenCalled();
    expect(scripts()).toBe(before);
    vi.unstubAllGlobals();
  });
});
