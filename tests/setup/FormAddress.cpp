// A library of resources only: the driver-update form's address, string 10130.
