// The live session page's tabs and their query parameter "tab".

export type PageTab = 'live' | 'postCall' | 'summary';

export function tabFromParam(value: string | null | undefined): PageTab {
  if (value === 'analysis') return 'postCall';
  if (value === 'summary') return 'summary';
  return 'live';
}

export function paramFromTab(tab: PageTab): 'live' | 'analysis' | 'summary' {
  return tab === 'postCall' ? 'analysis' : tab;
}

/** The tab shown: a finished meeting shows its analysis in place of the live tab. */
export function shownTab(requested: PageTab, hideLive: boolean): PageTab {
  return hideLive && requested === 'live' ? 'postCall' : requested;
}
