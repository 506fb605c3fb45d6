// A module of resources only: its compiled resources lie beside it.
