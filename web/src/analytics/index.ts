// Product analytics: the client of the analytics service and exception reports.
export { detectDesktopOs, getAnalytics, initAnalytics, resetAnalyticsIdentity } from './client';
export { reportException, reportOnce, resetReportOnce, type ReportProperties } from './reports';
