import React from "react";
import type { User } from "../lib/users";

// One user, as a card.
export function UserCard({ user }: { user: User }) {
  return (
    <article className="card">
      <Avatar name={user.name} />
      <h2>{user.name}</h2>
    </article>
  );
}

function Avatar({ name }: { name: string }) {
  return <span>{name[0]}</span>;
}
