// KVQMRES is a module of resources only: its compiled resources lie beside
// it, and nothing of it is ever called.
