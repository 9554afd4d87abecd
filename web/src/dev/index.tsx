// Development-only screens. In a release build DevGallery is null and the gallery's code
// is not bundled (the import below is dropped with the dead branch).
import { lazy, Suspense } from 'react';
import { Route } from 'react-router';

export const DEV_GALLERY_PATH = '/dev/gallery';

const Gallery = import.meta.env.DEV ? lazy(() => import('./Gallery')) : null;

/** The gallery route, or null outside development builds. Place it inside <Routes>. */
export function devGalleryRoute() {
  if (!Gallery) return null;
  return (
    <Route
      path={DEV_GALLERY_PATH}
      element={
        <Suspense fallback={null}>
          <Gallery />
        </Suspense>
      }
    />
  );
}
