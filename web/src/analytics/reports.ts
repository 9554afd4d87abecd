// Exception reports and the page's set of open outages.
import { withAnalytics } from './client';

export type ReportProperties = { source?: string } & Record<string, unknown>;

export function reportException(error: unknown, properties: ReportProperties = {}): void {
  withAnalytics((client) => {
    try {
      const err = error instanceof Error ? error : new Error(String(error));
      client.captureException(err, properties);
    } catch {
      // Reporting never fails its caller.
    }
  });
}

const openOutages = new Set<string>();

/** Runs `report` once per outage: again only after `resetReportOnce(key)`. */
export function reportOnce(key: string, report: () => void): void {
  if (openOutages.has(key)) return;
  openOutages.add(key);
  try {
    report();
  } catch {
    // Reporting never fails its caller.
  }
}

export function resetReportOnce(key: string): void {
  openOutages.delete(key);
}
