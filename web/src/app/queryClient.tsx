// The page's query cache and its provider. Only the signed-in screens and the widget ask the
// service through it, so its code is fetched with the first render rather than with the page's.
import type { ReactNode } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';

const queryClient = new QueryClient();

export default function PageQueryProvider({ children }: { children: ReactNode }) {
  return <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>;
}
