import { Center, Loader } from '@mantine/core';
import { Navigate, Outlet } from 'react-router';
import { useAuth } from '../auth/AuthContext';

/** The guard of the signed-in screens. */
export function ProtectedLayout() {
  const { loading, isLoggedIn } = useAuth();
  if (loading) {
    return (
      <Center h="100vh">
        <Loader size="sm" />
      </Center>
    );
  }
  if (isLoggedIn) return <Outlet />;
  return <Navigate to="/auth" replace />;
}
