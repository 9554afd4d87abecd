import { Center, Loader } from '@mantine/core';
import { Navigate, Outlet } from 'react-router';
import { useAuth } from '../auth/AuthContext';
import { NotificationBridge } from './NotificationBridge';
import { isMainWindow } from './isMainWindow';

/** The guard of the signed-in screens. In "main" it also holds the notification bridge. */
export function ProtectedLayout() {
  const { loading, isLoggedIn } = useAuth();
  let content;
  if (loading) {
    content = (
      <Center h="100vh">
        <Loader size="sm" />
      </Center>
    );
  } else if (isLoggedIn) {
    content = <Outlet />;
  } else {
    content = <Navigate to="/auth" replace />;
  }
  return (
    <>
      {isMainWindow() && <NotificationBridge />}
      {content}
    </>
  );
}
