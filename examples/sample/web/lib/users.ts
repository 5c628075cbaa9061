export interface User {
  id: number;
  name: string;
}

export type UserId = User["id"];

// Reads the users from the fixture list.
export async function listUsers(): Promise<User[]> {
  return [{ id: 1, name: "Ada" }];
}
