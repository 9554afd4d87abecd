// Placeholder page until the application root lands: shows what the bridge reports.
import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { invoke, windowLabel } from './platform/bridge';

function Placeholder() {
  const [version, setVersion] = useState('…');
  useEffect(() => {
    invoke<string>('plugin:app|version').then(
      (v) => setVersion(v),
      (e: unknown) => setVersion(`unavailable (${String(e)})`),
    );
  }, []);
  return (
    <main style={{ fontFamily: 'Poppins, sans-serif', padding: 32 }}>
      <h1>Vantiro</h1>
      <p>
        window: <span id="window-label">{windowLabel() ?? 'unknown'}</span>
      </p>
      <p>
        version: <span id="app-version">{version}</span>
      </p>
    </main>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Placeholder />
  </StrictMode>,
);
